import { onBeforeUnmount, onMounted, reactive, watch } from 'vue'

// Which column headers show their abbreviation: those whose whole title is wider than the room
// their header leaves it. The row is watched for size changes (a window resized, the side menu
// folded), and the titles for a change of language.
//
// `rowRef` is the header row; each header's button carries data-column (the column's key) and
// holds the title. `titles()` gives [{ key, full, abbreviation }]; `alsoWatched()` anything else
// that changes the room (the sort arrow).
export function useFittingTitles(rowRef, titles, alsoWatched = () => null) {
  const abbreviated = reactive({})
  let context = null
  let observer = null

  function widthOf(text, font) {
    context ??= document.createElement('canvas').getContext('2d')
    if (!context) {
      return 0
    }
    context.font = font
    return context.measureText(text).width
  }

  function check() {
    const row = rowRef.value
    if (!row) {
      return
    }
    for (const { key, full, abbreviation } of titles()) {
      const button = row.querySelector(`[data-column="${CSS.escape(key)}"]`)
      if (!button || !abbreviation) {
        abbreviated[key] = false
        continue
      }
      const style = getComputedStyle(button)
      // the room is the button's width less the sort arrow it may show
      const arrow = button.querySelector('.study-sort-arrow')
      const room = button.clientWidth - (arrow ? arrow.getBoundingClientRect().width + 4 : 0)
      abbreviated[key] = widthOf(full, style.font) > room
    }
  }

  // The observer's first report comes once the row is laid out: measuring then forces no layout
  // of its own while the page is being built.
  onMounted(() => {
    if (typeof ResizeObserver === 'function') {
      observer = new ResizeObserver(check)
      observer.observe(rowRef.value)
    } else {
      check()
    }
  })
  onBeforeUnmount(() => observer?.disconnect())
  watch([titles, alsoWatched], () => requestAnimationFrame(check))

  return abbreviated
}
