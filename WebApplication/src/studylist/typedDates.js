import { format as formatDate, isValid, parse } from 'date-fns'
import { fromDicomDate } from '../helpers/dicomDates.js'

// What a user types in a date filter: a date, or a range "A - B" (also "A-B" when the display
// format has no "-" of its own), each end a whole DICOM date (yyyyMMdd) or a date in the display
// format. Anything shorter or longer than a whole date is invalid: "2003050" is no date.

// The separators of the two ends, as the picker splits the typed text.
export function rangeSeparators(displayFormat) {
  return displayFormat.includes('-') ? [' - '] : [' - ', '-']
}

// The calendar date of one typed end, or null.
export function parseTypedDate(text, displayFormat) {
  const typed = (text ?? '').trim()
  if (/^\d{8}$/.test(typed)) {
    return fromDicomDate(typed) ?? null
  }
  if (!typed || displayFormat === 'yyyyMMdd') {
    return null
  }
  try {
    const date = parse(typed, displayFormat, new Date(2000, 0, 1))
    // the round trip refuses what the parser would complete ("1/2/3", a missing digit)
    return isValid(date) && formatDate(date, displayFormat) === typed ? date : null
  } catch {
    return null
  }
}

const escaped = (separator) => separator.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

// "empty", "invalid", or the range typed ([start] or [start, end], start not after end).
export function parseTypedRange(text, displayFormat) {
  const typed = (text ?? '').trim()
  if (!typed) {
    return 'empty'
  }
  const splitter = new RegExp(rangeSeparators(displayFormat).map(escaped).join('|'))
  const ends = typed.split(splitter).map((end) => end.trim())
  if (ends.length > 2) {
    return 'invalid'
  }
  const start = parseTypedDate(ends[0], displayFormat)
  const end = ends.length === 2 && ends[1] !== '' ? parseTypedDate(ends[1], displayFormat) : undefined
  if (!start || end === null || (end && end < start)) {
    return 'invalid'
  }
  return end ? [start, end] : [start]
}
