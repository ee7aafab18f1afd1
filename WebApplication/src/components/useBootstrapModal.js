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
// `onShow` runs as the dialog starts to open, `onHidden` once it is fully closed (not for the
// closing forced by the owner's removal).
export function useBootstrapModal(elementRef, { onShow, onHidden } = {}) {
  let state = 'closed'
  let unmounting = false
  const handlers = {
    'show.bs.modal': (event) => {
      state = 'opening'
      document.body.appendChild(event.target)
      onShow?.()
    },
    'shown.bs.modal': () => {
      state = 'open'
    },
    'hide.bs.modal': () => {
      state = 'closing'
    },
    'hidden.bs.modal': () => {
      state = 'closed'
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
    hide: () => instanceOf()?.hide(),
  }
}
