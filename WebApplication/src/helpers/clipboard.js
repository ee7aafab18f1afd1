// Copies text to the clipboard. Outside secure contexts (plain http to another host) the browser
// offers no clipboard service; the text is then copied from a hidden text area.
export function copyToClipboard(text, onSuccess, onFailure) {
  const succeed = () => onSuccess?.()
  const fail = (error) => onFailure?.(error)
  const clipboard = globalThis.navigator?.clipboard
  if (clipboard?.writeText) {
    clipboard.writeText(text).then(succeed, fail)
    return
  }
  copyThroughTextArea(text) ? succeed() : fail(new Error('The browser refused to copy'))
}

function copyThroughTextArea(text) {
  const previouslyFocused = document.activeElement
  const area = document.createElement('textarea')
  area.value = text
  area.setAttribute('readonly', '')
  // Off screen but still selectable: an element with display none cannot be selected.
  Object.assign(area.style, { position: 'fixed', top: '0', left: '-9999px', opacity: '0' })
  document.body.appendChild(area)
  let copied
  try {
    area.focus()
    area.select()
    copied = document.execCommand('copy') === true
  } catch {
    copied = false
  } finally {
    area.remove()
    previouslyFocused?.focus?.()
  }
  return copied
}
