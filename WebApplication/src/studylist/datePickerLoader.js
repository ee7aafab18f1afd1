import { markRaw, shallowRef } from 'vue'

// The date picker component and the reading of typed dates it needs ({ component, typedDates }),
// once their chunks are loaded (null until then); loaded once for every date field. Nothing
// else reads typed dates: the field that stands in for the picker is read-only. A failed load
// is logged and tried again on the next demand.
export const datePicker = shallowRef(null)
let loading = null

export function loadDatePicker() {
  loading ??= import('./datePickerParts.js')
    .then((parts) => {
      datePicker.value = { component: markRaw(parts.VueDatePicker), typedDates: parts }
    })
    .catch((error) => {
      loading = null
      console.warn('The date picker could not be loaded:', error?.message ?? error)
    })
  return loading
}
