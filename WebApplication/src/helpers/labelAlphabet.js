// Labels are made of latin letters, digits, "-" and "_". Typed text is filtered to that alphabet;
// when something was removed, every element of class "invalid-label-tips" (written hidden, with
// style "display: none") is shown for 8 seconds.

const OUTSIDE_ALPHABET = /[^0-9A-Za-z_-]/g
const WARNING_SELECTOR = '.invalid-label-tips'
const WARNING_DURATION_MS = 8000

let hideTimer_ = null

function showAlphabetWarning() {
  for (const element of document.querySelectorAll(WARNING_SELECTOR)) {
    element.style.display = 'block'
  }
  clearTimeout(hideTimer_)
  hideTimer_ = setTimeout(() => {
    hideTimer_ = null
    for (const element of document.querySelectorAll(WARNING_SELECTOR)) {
      element.style.display = 'none'
    }
  }, WARNING_DURATION_MS)
}

export function filterLabel(text) {
  const input = text ?? ''
  const filtered = input.replace(OUTSIDE_ALPHABET, '')
  if (filtered !== input) {
    showAlphabetWarning()
  }
  return filtered
}
