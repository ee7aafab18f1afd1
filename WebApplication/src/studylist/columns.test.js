import { describe, expect, it } from 'vitest'
import { cellText, describeColumns, gridTemplate } from './columns.js'

const study = (studyDate, birthDate) => ({
  MainDicomTags: { StudyDate: studyDate },
  PatientMainDicomTags: { PatientBirthDate: birthDate },
})

describe('date cells of a study row', () => {
  // the same texts come back in several formats: each answer must follow its own format
  it.each([
    ['StudyDate', study('20240131', ''), 'yyyyMMdd', '20240131'],
    ['StudyDate', study('20240131', ''), 'dd/MM/yyyy', '31/01/2024'],
    ['StudyDate', study('20240131', ''), 'yyyy-MM-dd', '2024-01-31'],
    ['PatientBirthDate', study('', '20240131'), 'dd/MM/yyyy', '31/01/2024'],
    ['StudyDate', study('20240230', ''), 'dd/MM/yyyy', ''],
    ['StudyDate', study('2024013', ''), 'dd/MM/yyyy', ''],
    ['StudyDate', study(undefined, ''), 'dd/MM/yyyy', ''],
  ])('%s of %o in %s is %j', (column, record, DateFormat, expected) => {
    expect(cellText(record, column, { DateFormat })).toBe(expected)
    expect(cellText(record, column, { DateFormat })).toBe(expected)
  })
})

describe('grid columns of the rows', () => {
  // percentages share what the fixed cells leave; a fixed width stays fixed
  it.each([
    [['PatientName', 'StudyDate'], 0, '64px minmax(0, 15fr) minmax(0, 7fr)'],
    [['modalities', 'seriesCount'], 2, '64px 32px 32px minmax(0, 6fr) minmax(0, 4fr)'],
    [['OtherTag'], 1, '64px 32px minmax(0, 10fr)'],
    [[], 0, '64px'],
  ])('%j with %i leading cells', (keys, leadingCells, expected) => {
    expect(gridTemplate(describeColumns(keys), leadingCells)).toBe(expected)
  })

  it('keeps a width given in another unit, and a fractional percentage', () => {
    expect(gridTemplate([{ width: '120px' }, { width: '7.5%' }], 0)).toBe('64px minmax(0, 120px) minmax(0, 7.5fr)')
  })
})
