import { inject, onBeforeUnmount, provide, readonly, ref } from 'vue'
import { holdOtherIconGlyphs } from '../iconGlyphs.js'

// What the list's first paint does without: the date pickers and the selection's buttons, each
// a chunk of its own, and the rest of the icon glyphs. The list asks for them once its first rows
// are painted; a user who reaches for a date field sooner brings them at once.
const SECONDARY_PARTS = Symbol('secondary parts of the study list')

export function provideSecondaryParts() {
  const wanted = ref(false)
  const releaseIconGlyphs = holdOtherIconGlyphs()
  const parts = {
    wanted: readonly(wanted),
    want: () => {
      wanted.value = true
      releaseIconGlyphs()
    },
  }
  provide(SECONDARY_PARTS, parts)
  onBeforeUnmount(releaseIconGlyphs)
  return { ...parts, wantAfterNextPaint: () => requestAnimationFrame(() => setTimeout(parts.want, 0)) }
}

// Outside a list, nothing waits: the parts are wanted from the start.
export function useSecondaryParts() {
  return inject(SECONDARY_PARTS, () => ({ wanted: readonly(ref(true)), want: () => {} }), true)
}
