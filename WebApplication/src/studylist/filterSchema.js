// The study-list filters, described once. Each description says which input the filter row
// shows, how long a value must be before it counts, and how the value becomes a member of the
// search query; the filter row, the page address and the query all read it from here.

export const FilterInput = Object.freeze({
  Text: 'text',
  DateRange: 'date-range',
  Modalities: 'modalities',
  None: 'none',
})

// How a value becomes a query member: "date" only once it is a whole date (or range), "exact"
// unchanged, "wildcard" matched anywhere unless typed between double quotes.
export const QueryRule = Object.freeze({ Date: 'date', Exact: 'exact', Wildcard: 'wildcard' })

// How long a value must be to count: "typed" is the search-as-you-type minimum in that mode and
// nothing in "search-button" mode; "date" is a whole DICOM date.
export const MinimumLength = Object.freeze({ Typed: 'typed', Date: 'date', None: 'none' })

const DATE_LENGTH = 8

const dateFilter = { input: FilterInput.DateRange, query: QueryRule.Date, minimum: MinimumLength.Date }
const typedText = (placeholder) => ({
  input: FilterInput.Text,
  placeholder,
  query: QueryRule.Wildcard,
  minimum: MinimumLength.Typed,
})

const KNOWN_FILTERS = Object.freeze({
  StudyDate: dateFilter,
  PatientBirthDate: dateFilter,
  AccessionNumber: typedText('1234'),
  PatientID: typedText('1234'),
  PatientName: typedText('John^Doe'),
  StudyDescription: typedText('Chest'),
  StudyInstanceUID: { input: FilterInput.Text, placeholder: 'search-text', query: QueryRule.Exact, minimum: MinimumLength.None },
  ModalitiesInStudy: { input: FilterInput.Modalities, query: QueryRule.Exact, minimum: MinimumLength.None },
})

const OTHER_TAG = Object.freeze({
  input: FilterInput.Text,
  placeholder: 'search-text',
  query: QueryRule.Wildcard,
  minimum: MinimumLength.None,
})

export function filterOf(tag) {
  return Object.hasOwn(KNOWN_FILTERS, tag) ? KNOWN_FILTERS[tag] : OTHER_TAG
}

export const isDateFilter = (tag) => filterOf(tag).query === QueryRule.Date

// Characters a value needs before it is searched for and written into the address.
export function minimumLength(tag, { searchMode, minChars }) {
  switch (filterOf(tag).minimum) {
    case MinimumLength.Date:
      return DATE_LENGTH
    case MinimumLength.Typed:
      return searchMode === 'search-as-you-type' ? minChars : 0
    default:
      return 0
  }
}

// A value is there but too short to count: the field shows as invalid.
export function isTooShort(tag, value, settings) {
  const text = value ?? ''
  return text.length > 0 && text.length < minimumLength(tag, settings)
}

export const isLongEnough = (tag, value, settings) => (value ?? '').length > 0 && !isTooShort(tag, value, settings)

// Tags are written with an upper-case first letter; members of the address starting with a
// lower-case letter are the list's own ("labels", "source-type", "expand", ...).
export const isTagName = (name) => /^[A-Z]/.test(name)

export const DATE_LENGTH_FOR_QUERY = DATE_LENGTH
