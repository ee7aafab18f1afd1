import { nextTick, ref, watch } from 'vue'
import { useRoute } from 'vue-router'

// The side menu of a narrow window, folded away behind a button (the style sheet decides where
// it folds; on a wide window `open` changes nothing that shows). Opened, the menu takes the
// focus; Escape closes it and gives the focus back to the button; choosing a link, leaving the
// menu with the focus or clicking beside it closes it, and so does any change of page.
export function useFoldingSideMenu() {
  const open = ref(false)
  const button = ref(null)
  const menu = ref(null)

  function focusFirstEntry() {
    menu.value?.querySelector('a[href], button:not([disabled]), input, select, [tabindex="0"]')?.focus()
  }

  async function toggle() {
    open.value = !open.value
    if (open.value) {
      await nextTick()
      focusFirstEntry()
    }
  }

  const close = () => {
    open.value = false
  }

  function closeToButton() {
    if (open.value) {
      close()
      button.value?.focus()
    }
  }

  function clickedInMenu(event) {
    if (event.target.closest('a[href]')) {
      close()
    }
  }

  function focusLeft(event) {
    const next = event.relatedTarget
    if (open.value && next && !menu.value?.contains(next) && next !== button.value) {
      close()
    }
  }

  const route = useRoute()
  watch(() => route?.fullPath, close)

  return {
    open,
    toggle,
    close,
    closeToButton,
    clickedInMenu,
    focusLeft,
    buttonRef: (element) => {
      button.value = element
    },
    menuRef: (element) => {
      menu.value = element
    },
  }
}
