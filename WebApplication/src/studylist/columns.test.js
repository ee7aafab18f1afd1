import { describe, expect, it } from 'vitest'
import { cellText, describeColumns, gridTemplate } from './columns.js'
import { neededWidth, textWidth } from './columnWidths.js'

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
    [['PatientName', 'StudyDate'], 0, 'var(--study-select-width) minmax(0, 15fr) minmax(0, 7fr)'],
    [['modalities', 'seriesCount'], 2, 'var(--study-select-width) 32px 32px minmax(0, 6fr) minmax(0, 4fr)'],
    [['OtherTag'], 1, 'var(--study-select-width) 32px minmax(0, 10fr)'],
    [[], 0, 'var(--study-select-width)'],
  ])('%j with %i leading cells', (keys, leadingCells, expected) => {
    expect(gridTemplate(describeColumns(keys), leadingCells)).toBe(expected)
  })

  it('keeps a width given in another unit, and a fractional percentage', () => {
    expect(gridTemplate([{ width: '120px' }, { width: '7.5%' }], 0)).toBe('var(--study-select-width) minmax(0, 120px) minmax(0, 7.5fr)')
  })

  it('keeps each column at least as wide as its values need', () => {
    const template = gridTemplate(describeColumns(['StudyDate', 'PatientID']), 0, { widths: { dateFormat: 'dd/MM/yyyy' } })
    expect(template).toBe(
      `var(--study-select-width) minmax(calc(${neededWidth('StudyDate', { dateFormat: 'dd/MM/yyyy' })}ch + var(--study-cell-padding)), 7fr) minmax(calc(9ch + var(--study-cell-padding)), 11fr)`,
    )
  })

  it('leaves out on a phone what is not essential, unless nothing essential is listed', () => {
    const columns = describeColumns(['PatientBirthDate', 'PatientName', 'PatientID', 'StudyDate', 'modalities', 'seriesCount'])
    expect(columns.filter((column) => !column.secondary).map((column) => column.key)).toEqual(['PatientName', 'StudyDate', 'modalities'])
    expect(gridTemplate(columns, 1, { phone: true })).toBe('var(--study-select-width) minmax(0, 15fr) minmax(0, 7fr) minmax(0, 6fr)')
    expect(gridTemplate(columns, 1, { phone: true, widths: {} })).toBe(
      'var(--study-select-width) minmax(calc(10ch + var(--study-cell-padding)), 15fr) minmax(calc(8ch + var(--study-cell-padding)), 7fr) minmax(calc(6ch + var(--study-cell-padding)), 6fr)',
    )
    const noneEssential = describeColumns(['PatientID', 'AccessionNumber'])
    expect(noneEssential.some((column) => column.secondary)).toBe(false)
    expect(gridTemplate(noneEssential, 0, { phone: true })).toBe('var(--study-select-width) minmax(0, 11fr) minmax(0, 11fr)')
  })
})

describe('least width of a column', () => {
  // in ch, the width of a digit: a date in the display format needs room for its widest form
  it.each([
    ['StudyDate', { dateFormat: 'yyyyMMdd' }, 8],
    ['PatientBirthDate', { dateFormat: 'yyyyMMdd' }, 8],
    // two separators, a little under a digit each
    ['StudyDate', { dateFormat: 'dd/MM/yyyy' }, 9.5],
    // the longest month name decides, not the one of a sample date
    ['StudyDate', { dateFormat: 'd MMMM yyyy' }, textWidth('28 September 2000')],
    ['StudyDate', { dateFormat: 'EEEE d.M.yyyy' }, textWidth('Wednesday 28.12.2000')],
    ['seriesAndInstancesCount', {}, textWidth('99/9999')],
    // the modality filter's button must read its text beside its arrow
    ['modalities', { modalityButtonTexts: ['All', 'None'] }, textWidth('None') + 4],
    ['modalities', { modalityButtonTexts: ['全部', '无'] }, textWidth('全部') + 4],
    ['modalities', {}, textWidth('CT,MR')],
    ['modalities', { modalityButtonTexts: ['Todas', 'Ninguna'] }, textWidth('Ninguna') + 4],
    ['PatientName', {}, 10],
    ['AccessionNumber', {}, 9],
    ['ReferringPhysicianName', {}, 6],
  ])('%s with %j: %f ch', (key, settings, expected) => {
    expect(neededWidth(key, settings)).toBe(expected)
  })

  it('counts wide characters, capitals and punctuation by their own widths', () => {
    expect(textWidth('2024')).toBe(4)
    expect(textWidth('检查日期')).toBeGreaterThan(textWidth('abcdef'))
    expect(textWidth('MMMM')).toBeGreaterThan(textWidth('mmmm'))
    expect(textWidth('1.1.1')).toBeLessThan(textWidth('11111'))
  })
})
