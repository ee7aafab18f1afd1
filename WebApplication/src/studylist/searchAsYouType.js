// Search as the user types: each tag has its own timer, so typing in two fields starts two
// independent delays. A value long enough (re)starts its tag's timer, after which the filter is
// applied; a value that became shorter than before, while the previous one was long enough,
// starts a timer after which that tag's filter is withdrawn. Modalities apply at once.
//
// `settings()` answers { minChars, delay } at the moment of each change; `apply(tag, value)`
// stores the filter and reloads the list.
export function createSearchTimers({ settings, apply }) {
  const timers = new Map()

  function restart(tag, value) {
    clearTimeout(timers.get(tag))
    timers.set(
      tag,
      setTimeout(() => {
        timers.delete(tag)
        apply(tag, value)
      }, settings().delay),
    )
  }

  function fieldChanged(tag, value, previous, { immediate = false } = {}) {
    const text = value ?? ''
    const before = previous ?? ''
    if (immediate) {
      clearTimeout(timers.get(tag))
      timers.delete(tag)
      apply(tag, text)
      return
    }
    const { minChars } = settings()
    if (text.length >= minChars) {
      restart(tag, text)
    } else if (text.length < before.length && before.length >= minChars) {
      restart(tag, '')
    }
  }

  function cancelAll() {
    for (const timer of timers.values()) {
      clearTimeout(timer)
    }
    timers.clear()
  }

  return { fieldChanged, cancelAll, pending: () => [...timers.keys()] }
}
