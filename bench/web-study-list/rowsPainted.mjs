// Taken in the page itself, so that no round trip to the browser's controller delays it: every
// animation frame counts the rows, and the task queued from the frame that found them all runs
// once that frame is painted. Given to page.addInitScript; sets window.rowsPaintedAt and says it
// on the page's console.
export function watchForRows(count) {
  const check = () => {
    if (document.querySelectorAll('tr.study-row').length === count) {
      setTimeout(() => {
        window.rowsPaintedAt = performance.now()
        console.debug(`lumora-bench rows painted at ${window.rowsPaintedAt}`)
      }, 0)
    } else {
      requestAnimationFrame(check)
    }
  }
  requestAnimationFrame(check)
}

const PAINTED = 'lumora-bench rows painted at '

// The page's time of its painted rows, as its console says it: ask before the page is opened.
// Waiting in the page instead (page.waitForFunction) first puts the controller's own script
// into it, some 10 ms of the page's thread in the middle of what is measured, and at a moment
// that differs from one page to the other.
export async function rowsPaintedIn(page, timeout = 60000) {
  const message = await page.waitForEvent('console', { predicate: (found) => found.text().startsWith(PAINTED), timeout })
  return Number(message.text().slice(PAINTED.length))
}
