import { describe, expect, it } from 'vitest'
import { parseTypedRange } from './typedDates.js'
import { toDicomDate } from '../helpers/dicomDates.js'

const shown = (parsed) => (Array.isArray(parsed) ? parsed.map(toDicomDate).join('-') : parsed)

describe('a typed date filter', () => {
  // [typed, display format, what it gives]
  it.each([
    ['20030501', 'yyyyMMdd', '20030501'],
    ['2003050', 'yyyyMMdd', 'invalid'],
    ['200305011', 'yyyyMMdd', 'invalid'],
    ['20030230', 'yyyyMMdd', 'invalid'],
    ['', 'yyyyMMdd', 'empty'],
    ['   ', 'dd/MM/yyyy', 'empty'],
    ['20030101-20031231', 'yyyyMMdd', '20030101-20031231'],
    ['20030101 - 20031231', 'yyyyMMdd', '20030101-20031231'],
    ['20030101 - ', 'yyyyMMdd', '20030101'],
    ['20031231 - 20030101', 'yyyyMMdd', 'invalid'],
    ['20030101 - 2003123', 'yyyyMMdd', 'invalid'],
    ['20030101-20030201-20030301', 'yyyyMMdd', 'invalid'],
    ['01/05/2003', 'dd/MM/yyyy', '20030501'],
    ['1/5/2003', 'dd/MM/yyyy', 'invalid'],
    ['01/05/2003 - 31/12/2003', 'dd/MM/yyyy', '20030501-20031231'],
    ['20030501 - 31/12/2003', 'dd/MM/yyyy', '20030501-20031231'],
    ['01/05/2003-31/12/2003', 'dd/MM/yyyy', '20030501-20031231'],
    ['2003-01-01 - 2003-12-31', 'yyyy-MM-dd', '20030101-20031231'],
    ['2003-01-01', 'yyyy-MM-dd', '20030101'],
    ['2003-1-01', 'yyyy-MM-dd', 'invalid'],
    ['Chest', 'dd/MM/yyyy', 'invalid'],
  ])('%j in %s gives %s', (typed, displayFormat, expected) => {
    expect(shown(parseTypedRange(typed, displayFormat))).toBe(expected)
  })
})
