import { inject, provide, readonly, ref } from 'vue'

// What the list's first paint does without: the date pickers and the selection's buttons, each
// a chunk of its own. The list asks for them once its first rows are painted; a user who
// reaches for a date field sooner brings them at once.
const SECONDARY_PARTS = Symbol('secondary parts of the study list')

export function provideSecondaryParts() {
  const wanted = ref(false)
  const parts = {
    wanted: readonly(wanted),
    want: () => {
      wanted.value = true
    },
  }
  provide(SECONDARY_PARTS, parts)
  return { ...parts, wantAfterNextPaint: () => requestAnimationFrame(() => setTimeout(parts.want, 0)) }
}

// Outside a list, nothing waits: the parts are wanted from the start.
export function useSecondaryParts() {
  return inject(SECONDARY_PARTS, () => ({ wanted: readonly(ref(true)), want: () => {} }), true)
}
