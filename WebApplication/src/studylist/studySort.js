import { cellText } from './columns.js'

// Sorting the shown rows by a column, both ways. Dates sort by their DICOM text (whatever the
// display format), counts as numbers, other columns as the cells read, in the language's order
// with digits as numbers. Empty cells go last either way; ties keep the list's own order.

export const SortDirection = Object.freeze({ Ascending: 'ascending', Descending: 'descending' })

// Made at the first sort: building a collator loads the language's collation data, which the
// list's first rows do without.
let collator = null
const textCollator = () => (collator ??= new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' }))

const DATE_COLUMNS = Object.freeze({
  StudyDate: (study) => study.MainDicomTags?.StudyDate,
  PatientBirthDate: (study) => study.PatientMainDicomTags?.PatientBirthDate ?? study.MainDicomTags?.PatientBirthDate,
})
const COUNT_COLUMNS = new Set(['seriesCount', 'instancesCount', 'seriesAndInstancesCount'])

const compareNumbers = (left, right) => left - right

// The value a study sorts by in a column: null when its cell is empty.
function sortValue(study, columnKey, options) {
  if (Object.hasOwn(DATE_COLUMNS, columnKey)) {
    const date = DATE_COLUMNS[columnKey](study)
    return date ? String(date) : null
  }
  const text = cellText(study, columnKey, options)
  if (text === '') {
    return null
  }
  if (COUNT_COLUMNS.has(columnKey)) {
    // "series/instances": by series, then instances
    return text.split('/').map(Number)
  }
  return text
}

function compareValues(left, right) {
  if (Array.isArray(left)) {
    for (let i = 0; i < Math.max(left.length, right.length); i++) {
      const order = compareNumbers(left[i] ?? 0, right[i] ?? 0)
      if (order !== 0) return order
    }
    return 0
  }
  return textCollator().compare(left, right)
}

// A new array: `studies` sorted by `sort` ({ key, direction }); the same order when sort is null.
export function sortStudies(studies, sort, options) {
  if (!sort) {
    return studies
  }
  const sign = sort.direction === SortDirection.Descending ? -1 : 1
  const keyed = studies.map((study) => ({ study, value: sortValue(study, sort.key, options) }))
  keyed.sort((a, b) => {
    if (a.value === null || b.value === null) {
      return a.value === b.value ? 0 : a.value === null ? 1 : -1
    }
    return sign * compareValues(a.value, b.value)
  })
  return keyed.map((entry) => entry.study)
}

// The sort after a click on the header of `key`: ascending first, then the other way each time.
export function nextSort(current, key) {
  if (current?.key === key) {
    const direction = current.direction === SortDirection.Ascending ? SortDirection.Descending : SortDirection.Ascending
    return { key, direction }
  }
  return { key, direction: SortDirection.Ascending }
}
