import { describe, expect, it } from 'vitest'
import { defaultTagsFor, formatFileSize, seriesTypeOf, tagsToCreate } from './addSeriesFile.js'

const DEFAULTS = {
  pdf: { SeriesDescription: 'Report', Modality: 'DOC', SeriesDate: '$TODAY$' },
  image: { SeriesDescription: 'Picture', Modality: 'XC', SeriesDate: '$STUDY_DATE$' },
  stl: { SeriesDescription: 'Model', Modality: 'M3D', SeriesDate: '$FILE_DATE$' },
  odd: { SeriesDate: '20240230', ContentDate: '20231224', SeriesNumber: 7 },
}
const DATES = { today: new Date(2025, 2, 4), studyDate: '20200101', fileDate: new Date(2019, 11, 31) }

describe('the file of a new series', () => {
  it.each([
    ['report.pdf', 'application/pdf', 'pdf'],
    ['scan.png', 'image/png', 'image'],
    ['photo.JPG', 'image/jpeg', 'image'],
    ['model.stl', '', 'stl'],
    ['MODEL.STL', '', 'stl'],
    ['model.stl', 'model/stl', ''],
    ['notes.txt', 'text/plain', ''],
    ['archive', '', ''],
  ])('%s (%j) is of type %j', (name, type, expected) => {
    expect(seriesTypeOf({ name, type })).toBe(expected)
  })

  it.each([
    [1024 * 1024, '1024.00 KB'],
    [1024 * 1024 + 1, '1.00 MB'],
    [2.5 * 1024 * 1024, '2.50 MB'],
    [1536, '1.50 KB'],
  ])('%i bytes show as %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text)
  })

  it.each([
    ['pdf', { SeriesDescription: 'Report', Modality: 'DOC', SeriesDate: '20250304' }],
    ['image', { SeriesDescription: 'Picture', Modality: 'XC', SeriesDate: '20200101' }],
    ['stl', { SeriesDescription: 'Model', Modality: 'M3D', SeriesDate: '20191231' }],
    ['odd', { SeriesDate: '', ContentDate: '20231224', SeriesNumber: '7' }],
    ['unknown', {}],
  ])('the default tags of %s, date keywords replaced', (type, tags) => {
    const result = defaultTagsFor(type, DEFAULTS, DATES)
    expect(result).toEqual(tags)
    expect(Object.keys(result)).toEqual(Object.keys(tags))
  })

  it('acquisition and content dates default to the series date, set ones are kept', () => {
    expect(tagsToCreate({ SeriesDate: '20250304' })).toEqual({
      SeriesDate: '20250304',
      AcquisitionDate: '20250304',
      ContentDate: '20250304',
    })
    expect(tagsToCreate({ SeriesDate: '20250304', ContentDate: '20240101' })).toMatchObject({
      ContentDate: '20240101',
      AcquisitionDate: '20250304',
    })
    expect(tagsToCreate({ Modality: 'DOC' })).toEqual({ Modality: 'DOC' })
  })
})
