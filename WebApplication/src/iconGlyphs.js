// The icon glyphs that the interface does not show itself are left out of the style sheet that
// blocks the first paint (tools/iconFontSheets.js cuts them out at build time). Administrators may
// name any of them in ViewersIcons, so they follow in a sheet of their own once the page has
// painted (the frame callback runs just before a paint, its timer just after it), and once no
// part of the page that is still being built holds them back.
let loading = null
let holds = 0
let painted = false

function loadWhenFree() {
  if (painted && holds === 0) {
    loading ??= import('./otherIconGlyphs.js').catch((error) => console.error('Could not load the icon glyphs:', error?.message ?? error))
  }
}

export function loadOtherIconGlyphsAfterPaint() {
  requestAnimationFrame(() =>
    setTimeout(() => {
      painted = true
      loadWhenFree()
    }),
  )
}

// Holds the glyphs back until the returned function is called (again: nothing more): parsing
// their sheet would otherwise delay what the part is drawing (the study list's first rows).
export function holdOtherIconGlyphs() {
  holds++
  let released = false
  return () => {
    if (!released) {
      released = true
      holds--
      loadWhenFree()
    }
  }
}
