import { describe, expect, it } from 'vitest'
import { buildFilterQuery, wildcardValue } from './queryBuilding.js'

describe('search query from the tag filters', () => {
  it.each([
    ['a plain value matches anywhere', { PatientID: '123' }, { PatientID: '*123*' }],
    ['a quoted value matches exactly', { PatientID: '"123"' }, { PatientID: '123' }],
    ['a quote inside a value is a wildcard', { PatientName: 'Do"e' }, { PatientName: '*Do*e*' }],
    ['an opening quote alone anchors the end only', { PatientName: '"Doe' }, { PatientName: 'Doe*' }],
    ['a value of wildcards stays one wildcard', { PatientName: '"' }, { PatientName: '*' }],
    ['a date of 8 characters is passed unchanged', { StudyDate: '20240101' }, { StudyDate: '20240101' }],
    ['a date range is passed unchanged', { PatientBirthDate: '19600101-19701231' }, { PatientBirthDate: '19600101-19701231' }],
    ['a date of 7 characters is left out', { StudyDate: '2024010' }, {}],
    ['a study UID is passed unchanged', { StudyInstanceUID: '1.2.3' }, { StudyInstanceUID: '1.2.3' }],
    ['modalities are passed unchanged', { ModalitiesInStudy: 'CT\\MR' }, { ModalitiesInStudy: 'CT\\MR' }],
    ['no modality is passed as NONE', { ModalitiesInStudy: 'NONE' }, { ModalitiesInStudy: 'NONE' }],
    ['a tag from the address gets wildcards', { InstitutionName: 'General' }, { InstitutionName: '*General*' }],
    ['empty values are left out', { PatientName: '', StudyDate: '', ModalitiesInStudy: '' }, {}],
  ])('%s', (_, filters, query) => {
    expect(buildFilterQuery(filters)).toEqual(query)
  })

  it('removes doubled asterisks left to right, without overlap', () => {
    // "a""b" -> *a**b* -> the inner pair goes, the outer stars stay
    expect(wildcardValue('a""b')).toBe('*ab*')
    expect(wildcardValue('a"""b')).toBe('*a*b*')
  })
})
