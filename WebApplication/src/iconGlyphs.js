// The icon glyphs that the interface does not show itself are left out of the style sheet that
// blocks the first paint (tools/iconFontSheets.js cuts them out at build time). Administrators may
// name any of them in ViewersIcons, so they follow in a sheet of their own once the page has
// painted: the frame callback runs just before a paint, its timer just after it.
export function loadOtherIconGlyphsAfterPaint() {
  requestAnimationFrame(() =>
    setTimeout(() => {
      import('./otherIconGlyphs.js').catch((error) => console.error('Could not load the icon glyphs:', error?.message ?? error))
    }),
  )
}
