import { markRaw, shallowRef } from 'vue'

// The date picker component, once its chunk is loaded (null until then); loaded once for
// every date field. A failed load is logged and tried again on the next demand.
export const datePicker = shallowRef(null)
let loading = null

export function loadDatePicker() {
  loading ??= import('@vuepic/vue-datepicker')
    .then((module) => {
      datePicker.value = markRaw(module.VueDatePicker)
    })
    .catch((error) => {
      loading = null
      console.warn('The date picker could not be loaded:', error?.message ?? error)
    })
  return loading
}
