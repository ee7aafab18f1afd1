// Taken in the page itself, so that no round trip to the browser's controller delays it: every
// animation frame counts the rows, and the task queued from the frame that found them all runs
// once that frame is painted. Given to page.addInitScript; sets window.rowsPaintedAt.
export function watchForRows(count) {
  const check = () => {
    if (document.querySelectorAll('tr.study-row').length === count) {
      setTimeout(() => {
        window.rowsPaintedAt = performance.now()
      }, 0)
    } else {
      requestAnimationFrame(check)
    }
  }
  requestAnimationFrame(check)
}
