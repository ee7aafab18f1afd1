import { computed, inject, provide, ref } from 'vue'

// A list whose rows take the focus one at a time (a "roving" focus): Tab enters the list at one
// row, the up and down arrows move between rows, Home and End go to the first and the last,
// Enter and Space unfold or fold the row, the right arrow unfolds it and the left one folds it
// (as in a tree grid), and Tab again reaches that row's own controls, then leaves the list. Only the row holding the focus is in the tab order, with its controls; the
// others are reached by the arrow keys.
//
// The list provides the state under `key` with `ids()` (its rows in display order); each row
// asks for its part with its own id. Rows are found in the page by the attribute data-roving-row
// under the nearest element with data-roving-list, so lists may nest (the series of an unfolded
// study are a list of their own inside a row of the studies).

// The key of the nearest list of rows (a nested list provides its own under the same key).
export const ROVING_ROWS = Symbol('roving rows')

export function provideRovingFocus(key, ids) {
  const focused = ref(null)
  // the row in the tab order: the last one focused while it is listed, else the first
  const tabStop = computed(() => {
    const listed = ids()
    return focused.value !== null && listed.includes(focused.value) ? focused.value : (listed[0] ?? null)
  })
  const state = { tabStop, focused }
  provide(key, state)
  return state
}

const MOVES = Object.freeze({
  ArrowDown: (rows, index) => rows[index + 1],
  ArrowUp: (rows, index) => rows[index - 1],
  Home: (rows) => rows[0],
  End: (rows) => rows[rows.length - 1],
})

// The part of a component that draws many rows itself: `isTabStop(id)`, and the handlers of a
// row element's focus and keys, given the row's id and its unfolding (anything with a `value`
// to read and set, which the keys pressed on the row itself, not on one of its controls, change).
export function useRovingRows(key) {
  const state = inject(key, null)
  const isTabStop = (id) => state === null || state.tabStop.value === id

  // the row or one of its controls took the focus (a click gives it too)
  function onFocus(id) {
    if (state) {
      state.focused.value = id
    }
  }

  function onKeydown(event, unfolded) {
    const row = event.currentTarget
    if (event.target !== row || event.altKey || event.ctrlKey || event.metaKey) {
      return
    }
    const unfolding = { Enter: !unfolded.value, ' ': !unfolded.value, ArrowRight: true, ArrowLeft: false }[event.key]
    if (unfolding !== undefined) {
      event.preventDefault()
      unfolded.value = unfolding
      return
    }
    const move = MOVES[event.key]
    const list = row.closest('[data-roving-list]')
    if (!move || !list) {
      return
    }
    const rows = [...list.querySelectorAll('[data-roving-row]')].filter((found) => found.closest('[data-roving-list]') === list)
    const next = move(rows, rows.indexOf(row))
    event.preventDefault()
    next?.focus()
  }

  return { isTabStop, onFocus, onKeydown }
}

// The part of a row that is a component of its own: `isTabStop` (a computed flag, so that only
// the two rows concerned are drawn again when the focus moves), and the handlers of the row
// element's focus and keys. `unfolded` is the row's ref of its unfolding.
export function useRovingRow(key, id, { unfolded }) {
  const rows = useRovingRows(key)
  return {
    isTabStop: computed(() => rows.isTabStop(id())),
    onFocus: () => rows.onFocus(id()),
    onKeydown: (event) => rows.onKeydown(event, unfolded),
  }
}
