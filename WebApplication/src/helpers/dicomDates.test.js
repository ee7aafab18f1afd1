import { describe, expect, it } from 'vitest'
import { dicomDateFromDatePicker, formatDateForDisplay, fromDicomDate, parseDateForDatePicker, toDicomDate } from './dicomDates.js'

const day = (year, month, date) => new Date(year, month - 1, date)
const at = (year, month, date, hours) => new Date(year, month - 1, date, hours, 30)

describe('DICOM dates', () => {
  it.each([
    [day(2024, 1, 5), '20240105'],
    [day(1999, 12, 31), '19991231'],
    [at(2024, 2, 29, 23), '20240229'],
  ])('toDicomDate(%s) is %s', (date, text) => {
    expect(toDicomDate(date)).toBe(text)
  })

  it.each([
    ['20240105', day(2024, 1, 5)],
    ['2024115', day(2024, 11, 5)],
    ['202415', day(2024, 1, 5)],
    ['20240229', day(2024, 2, 29)],
    ['20230229', undefined],
    ['20241301', undefined],
    ['2024-01-05', undefined],
    ['20240105-20240106', undefined],
    ['2024010', undefined],
    ['', undefined],
    [undefined, undefined],
  ])('fromDicomDate(%j)', (text, date) => {
    expect(fromDicomDate(text)).toEqual(date)
  })

  it.each([
    ['20240105', [day(2024, 1, 5), null]],
    ['20240105-20240120', [day(2024, 1, 5), day(2024, 1, 20)]],
    ['20240105-', undefined],
    ['-20240105', undefined],
    ['20240105-20240120-20240130', undefined],
    ['last week', undefined],
    [null, undefined],
  ])('parseDateForDatePicker(%j)', (text, value) => {
    expect(parseDateForDatePicker(text)).toEqual(value)
  })

  it.each([
    ['nothing', null, undefined],
    ['a single date', day(2024, 3, 9), '20240309'],
    ['a range', [day(2024, 3, 1), day(2024, 3, 9)], '20240301-20240309'],
    ['a range within one day', [at(2024, 3, 9, 0), at(2024, 3, 9, 23)], '20240309'],
    ['a range without its end', [day(2024, 3, 1), null], '20240301'],
    ['a pair of texts', ['20240301', '20240309'], '20240301-20240309'],
    ['a text', '20240301-', '20240301-'],
  ])('dicomDateFromDatePicker of %s', (_name, value, text) => {
    expect(dicomDateFromDatePicker(value)).toBe(text)
  })

  it.each([
    ['20240105', 'dd/MM/yyyy', '05/01/2024'],
    ['20240105', 'yyyyMMdd', '20240105'],
    ['20240105', 'd MMM yyyy', '5 Jan 2024'],
    ['2024015', 'dd/MM/yyyy', ''],
    ['202401055', 'dd/MM/yyyy', ''],
    ['2024ab05', 'dd/MM/yyyy', ''],
    ['20241305', 'dd/MM/yyyy', ''],
    ['20241305', 'yyyyMMdd', ''],
    ['20230230', 'yyyyMMdd', ''],
    ['', 'dd/MM/yyyy', ''],
    [undefined, 'dd/MM/yyyy', ''],
    ['20240105', 'YYYY-DD', ''],
  ])('formatDateForDisplay(%j, %j) is %j', (text, format, shown) => {
    expect(formatDateForDisplay(text, format)).toBe(shown)
  })
})
