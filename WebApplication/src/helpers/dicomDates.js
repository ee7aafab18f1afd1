import { format as formatDate } from 'date-fns'

// DICOM dates ("yyyyMMdd") and the values of the date pickers (a Date, or a [start, end] range).

const DATE_PATTERN = /^(\d{4})(\d{1,2})(\d{1,2})$/

export function toDicomDate(date) {
  return String(date.getFullYear() * 10000 + (date.getMonth() + 1) * 100 + date.getDate())
}

// The calendar date of a DICOM date, or undefined when the text is not one (a day that does not
// exist, such as 20230230, is not one either).
export function fromDicomDate(text) {
  const match = typeof text === 'string' ? DATE_PATTERN.exec(text) : null
  if (!match) {
    return undefined
  }
  const [year, month, day] = match.slice(1).map(Number)
  const date = new Date(year, month - 1, day)
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) {
    return undefined
  }
  return date
}

// "yyyyMMdd" gives [date, null]; "yyyyMMdd-yyyyMMdd" gives both ends; anything else undefined.
export function parseDateForDatePicker(text) {
  if (typeof text !== 'string') {
    return undefined
  }
  const single = fromDicomDate(text)
  if (single) {
    return [single, null]
  }
  const ends = text.split('-')
  if (ends.length === 2) {
    const start = fromDicomDate(ends[0])
    const end = fromDicomDate(ends[1])
    if (start && end) {
      return [start, end]
    }
  }
  return undefined
}

const isMissing = (value) => value === undefined || value === null || value === ''

const asDicomText = (value) => (value instanceof Date ? toDicomDate(value) : String(value))

// The DICOM form of a picker value: a date, a "start-end" range, or undefined for no value.
export function dicomDateFromDatePicker(value) {
  if (isMissing(value)) {
    return undefined
  }
  if (!Array.isArray(value)) {
    return asDicomText(value)
  }
  const [start, end] = value
  if (isMissing(start)) {
    return undefined
  }
  if (isMissing(end)) {
    return asDicomText(start)
  }
  const startText = asDicomText(start)
  const endText = asDicomText(end)
  if (start instanceof Date && end instanceof Date && startText === endText) {
    return startText
  }
  return `${startText}-${endText}`
}

// A DICOM date in the display format (Unicode date-field symbols, the option DateFormat); ""
// for anything that is not an eight-character date.
export function formatDateForDisplay(text, format) {
  if (typeof text !== 'string' || text.length !== 8) {
    return ''
  }
  const date = fromDicomDate(text)
  if (!date) {
    return ''
  }
  // the list shows many dates, most often in the DICOM form itself
  if (format === 'yyyyMMdd') {
    return text
  }
  try {
    return formatDate(date, format)
  } catch {
    return ''
  }
}
