import { onBeforeUnmount, onMounted } from 'vue'
import BootstrapModal from 'bootstrap/js/src/modal.js'

// The life of a dialog element rendered by a component and driven by the toolkit's modal.
//
// When it opens, the element moves to the end of the body: stacking contexts of the page would
// otherwise trap it under its backdrop. Once moved, the renderer no longer removes it with its
// owner, and disposing of the modal while it fades out drops the end of its closing (the element
// stays over the page, half-faded, and the body keeps its scroll lock). So when the owner goes away
// the dialog is first allowed to finish closing (or opening, then closing), and only then is it
// disposed of and taken out of the page.
//
// Closed, the dialog gives the focus back to what opened it, or, when that is gone or hidden (an
// item of a menu that folded, a row that left with its deleted resource), to the nearest of its
// menu's button and the rows around it that is still there.
//
// Escape closes the dialog from the moment it starts to open. The toolkit hears Escape only on the
// dialog itself, which takes the focus once it has faded in (half a second): an Escape pressed
// before then reached the button that opened the dialog and was lost, and the toolkit ignores a
// hide while the dialog is still opening. So while the dialog is opening or open, an Escape
// anywhere outside it closes it, at once or as soon as it has opened. For the same reason a
// closing button (Cancel, OK, the cross) pressed, or a `hide` asked for, while the dialog fades in
// closes it once open. And Tab does nothing while it fades in: the toolkit keeps the focus in the
// dialog only once it has opened, and until then Tab moved it among the controls behind the
// backdrop.
//
// `onShow` runs as the dialog starts to open, `onHidden` once it is fully closed (not for the
// closing forced by the owner's removal).
export function useBootstrapModal(elementRef, { onShow, onHidden } = {}) {
  let state = 'closed'
  let unmounting = false
  let returnFocusTo = []
  let closeOnceOpen = false
  const hideOnceOpen = () => {
    if (state === 'opening') {
      closeOnceOpen = true
    } else {
      instanceOf()?.hide()
    }
  }
  const onKeydown = (event) => {
    if (event.key === 'Tab' && state === 'opening') {
      event.preventDefault()
      return
    }
    if (event.key !== 'Escape' || (state === 'open' && elementRef.value?.contains(event.target))) {
      return
    }
    event.preventDefault()
    event.stopPropagation()
    hideOnceOpen()
  }
  const listenForKeys = (listening) => {
    if (listening) {
      document.addEventListener('keydown', onKeydown, true)
    } else {
      document.removeEventListener('keydown', onKeydown, true)
    }
  }
  const closeOnDismissWhileOpening = (event) => {
    if (state === 'opening' && event.target.closest?.('[data-bs-dismiss="modal"]')) {
      closeOnceOpen = true
    }
  }
  const handlers = {
    click: closeOnDismissWhileOpening,
    'show.bs.modal': (event) => {
      state = 'opening'
      closeOnceOpen = false
      returnFocusTo = focusCandidates(document.activeElement)
      document.body.appendChild(event.target)
      listenForKeys(true)
      onShow?.()
    },
    'shown.bs.modal': () => {
      state = 'open'
      if (closeOnceOpen) {
        closeOnceOpen = false
        instanceOf()?.hide()
      }
    },
    'hide.bs.modal': () => {
      state = 'closing'
      listenForKeys(false)
    },
    'hidden.bs.modal': () => {
      state = 'closed'
      listenForKeys(false)
      restoreFocus(returnFocusTo)
      returnFocusTo = []
      if (!unmounting) {
        onHidden?.()
      }
    },
  }
  const instanceOf = () => (elementRef.value ? BootstrapModal.getOrCreateInstance(elementRef.value) : null)

  onMounted(() => {
    BootstrapModal.getOrCreateInstance(elementRef.value)
    for (const [name, handler] of Object.entries(handlers)) {
      elementRef.value.addEventListener(name, handler)
    }
  })

  onBeforeUnmount(() => {
    unmounting = true
    const element = elementRef.value
    const modal = BootstrapModal.getInstance(element)
    const discard = () => {
      listenForKeys(false)
      for (const [name, handler] of Object.entries(handlers)) {
        element.removeEventListener(name, handler)
      }
      modal?.dispose()
      element.remove()
    }
    if (!modal || state === 'closed') {
      discard()
      return
    }
    element.addEventListener('hidden.bs.modal', discard, { once: true })
    if (state === 'opening') {
      element.addEventListener('shown.bs.modal', () => modal.hide(), { once: true })
    } else if (state === 'open') {
      modal.hide()
    }
  })

  return {
    show: () => instanceOf()?.show(),
    hide: hideOnceOpen,
  }
}

// The element that had the focus when a dialog opened, then the button of the menu it was in,
// then the rows that hold it, from the innermost out.
function focusCandidates(opener) {
  if (!opener || opener === document.body) {
    return []
  }
  const candidates = [opener]
  const menuButton = opener.closest('.dropdown, .btn-group')?.querySelector('[data-bs-toggle="dropdown"]')
  if (menuButton) {
    candidates.push(menuButton)
  }
  for (let group = opener.closest('tbody'); group; group = group.parentElement?.closest('tbody')) {
    const row = group.querySelector(':scope > tr[data-roving-row]')
    if (row) {
      candidates.push(row)
    }
  }
  return candidates
}

const FOCUS_WATCH_MS = 3000

function restoreFocus(candidates) {
  const place = () => candidates.find((element) => element.isConnected && element.checkVisibility({ visibilityProperty: true }))?.focus()
  place()
  // What the dialog started may yet take away the element that got the focus (a deleted
  // resource's row leaves when the host answers): for a moment, a focus left on nothing goes to
  // the next candidate still there.
  if (candidates.length > 1 && typeof MutationObserver === 'function') {
    const observer = new MutationObserver(() => {
      if (!document.activeElement || document.activeElement === document.body) {
        place()
      }
    })
    observer.observe(document.body, { childList: true, subtree: true })
    setTimeout(() => observer.disconnect(), FOCUS_WATCH_MS)
  }
}
