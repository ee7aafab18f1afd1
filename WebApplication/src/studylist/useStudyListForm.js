import { reactive } from 'vue'
import { dicomDateFromDatePicker, parseDateForDatePicker } from '../helpers/index.js'
import { FilterInput } from './filterSchema.js'
import { allModalities, modalityFilterValue, modalitySelection } from './modalityFilter.js'

// The filter row's fields, what the user is typing before it is applied: a text per text filter,
// a picker value per date filter, a box per modality. `columns()` and `modalities()` give the
// current columns and the option ModalitiesFilter.
export function useStudyListForm({ columns, modalities }) {
  const form = reactive({ text: {}, dates: {}, modalities: allModalities(modalities(), true) })

  const filterColumns = () => columns().filter((column) => column.filterTag && column.input !== FilterInput.None)

  // The value of a field as a tag filter.
  function fieldValue(column) {
    switch (column.input) {
      case FilterInput.DateRange:
        return dicomDateFromDatePicker(form.dates[column.filterTag]) ?? ''
      case FilterInput.Modalities:
        return modalityFilterValue(form.modalities, modalities())
      default:
        return form.text[column.filterTag] ?? ''
    }
  }

  // Shows the tag filters (tag to value) in the fields.
  function fill(filters) {
    for (const column of filterColumns()) {
      const value = filters?.[column.filterTag] ?? ''
      if (column.input === FilterInput.DateRange) {
        form.dates[column.filterTag] = parseDateForDatePicker(value) ?? null
      } else if (column.input === FilterInput.Modalities) {
        form.modalities = modalitySelection(value, modalities())
      } else {
        form.text[column.filterTag] = value
      }
    }
  }

  // Every field's tag and value, for the search button.
  const allFields = () => filterColumns().map((column) => [column.filterTag, fieldValue(column)])

  return { form, fieldValue, fill, allFields }
}
