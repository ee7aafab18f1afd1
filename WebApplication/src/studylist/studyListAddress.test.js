import { describe, expect, it } from 'vitest'
import { parseQuery, stringifyQuery } from 'vue-router'
import { SourceType } from '../store/sourceType.js'
import { expandLevel, readStudyListAddress, studyListLocation } from './studyListAddress.js'

const asYouType = { searchMode: 'search-as-you-type', minChars: 3 }
const byButton = { searchMode: 'search-button', minChars: 3 }
const local = { sourceType: SourceType.LOCAL_MORVANE, remoteSource: null }

// What the browser's address bar ends up holding, and what reading it back gives.
function roundTrip(list, settings) {
  const location = studyListLocation(list, settings)
  const text = stringifyQuery(location.query ?? {})
  return { location, text, read: readStudyListAddress(parseQuery(text)) }
}

describe('the list address', () => {
  it.each([
    ['no filter is the root route', { ...local, filters: {}, labels: [] }, asYouType, { path: '/' }],
    [
      'members come in their fixed order',
      {
        ...local,
        filters: { PatientName: 'Doe', ModalitiesInStudy: 'CT\\MR', StudyDate: '20240101-20241231', PatientBirthDate: '19700101' },
        labels: ['teaching', 'review'],
      },
      asYouType,
      {
        path: '/filtered-studies',
        query: {
          StudyDate: '20240101-20241231',
          PatientBirthDate: '19700101',
          ModalitiesInStudy: 'CT\\MR',
          PatientName: 'Doe',
          labels: 'teaching,review',
        },
      },
    ],
    [
      'a 7-character date and a short typed name are left out',
      {
        ...local,
        filters: { StudyDate: '2024010', PatientName: 'Do' },
        labels: [],
      },
      asYouType,
      { path: '/' },
    ],
    [
      'in search-button mode a short name counts',
      {
        ...local,
        filters: { PatientName: 'Do' },
        labels: [],
      },
      byButton,
      { path: '/filtered-studies', query: { PatientName: 'Do' } },
    ],
    [
      'every modality checked writes no member, none writes NONE',
      {
        ...local,
        filters: { ModalitiesInStudy: 'NONE' },
        labels: [],
      },
      asYouType,
      { path: '/filtered-studies', query: { ModalitiesInStudy: 'NONE' } },
    ],
    [
      'a remote source comes first',
      {
        sourceType: SourceType.REMOTE_DICOM_WEB,
        remoteSource: 'pacs',
        filters: { PatientID: '12' },
        labels: [],
      },
      byButton,
      { path: '/filtered-studies', query: { 'source-type': 'dicom-web', 'remote-source': 'pacs', PatientID: '12' } },
    ],
  ])('%s', (_, list, settings, expected) => {
    const location = studyListLocation(list, settings)
    expect(location).toEqual(expected)
    expect(Object.keys(location.query ?? {})).toEqual(Object.keys(expected.query ?? {}))
  })

  it.each([
    ['an ampersand', 'Doe&labels=secret'],
    ['an equal sign', 'a=b'],
    ['a double quote', '"Doe"'],
    ['a hash and a plus', 'x#y+z'],
    ['a non-ASCII name', 'Müller^Jürgen'],
  ])('a value holding %s stays the value of its member', (_, value) => {
    const { text, read } = roundTrip(
      { ...local, filters: { PatientName: value, StudyDescription: 'Chest' }, labels: ['teaching'] },
      byButton,
    )
    expect(Object.keys(parseQuery(text))).toEqual(['PatientName', 'StudyDescription', 'labels'])
    expect(read).toEqual({ ...local, filters: { PatientName: value, StudyDescription: 'Chest' }, labels: ['teaching'] })
  })

  it('reads a remote source back from the address', () => {
    const { read } = roundTrip({ sourceType: SourceType.REMOTE_DICOM, remoteSource: 'CT room & co', filters: {}, labels: [] }, byButton)
    expect(read).toEqual({ sourceType: SourceType.REMOTE_DICOM, remoteSource: 'CT room & co', filters: {}, labels: [] })
  })
})

describe('reading an address', () => {
  it.each([
    ['source-type without remote-source is the local archive', { 'source-type': 'dicom' }, { ...local, filters: {}, labels: [] }],
    [
      'the source type is compared without case',
      { 'source-type': 'DICOM', 'remote-source': 'pacs' },
      { sourceType: SourceType.REMOTE_DICOM, remoteSource: 'pacs', filters: {}, labels: [] },
    ],
    [
      'an unknown source type is the local archive',
      { 'source-type': 'ftp', 'remote-source': 'pacs' },
      { ...local, filters: {}, labels: [] },
    ],
    [
      'any upper-case member is a tag filter; lower-case ones are not',
      {
        StudyInstanceUID: '1.2.3',
        InstitutionName: 'General',
        expand: 'study',
        forceRefresh: '17',
        other: 'x',
      },
      { ...local, filters: { StudyInstanceUID: '1.2.3', InstitutionName: 'General' }, labels: [] },
    ],
    ['a member without value is an empty filter', { PatientName: null }, { ...local, filters: { PatientName: '' }, labels: [] }],
    [
      'a member given twice reads its first value',
      { PatientName: ['Doe', 'Smith'] },
      { ...local, filters: { PatientName: 'Doe' }, labels: [] },
    ],
    ['labels are split at commas', { labels: 'a,,b' }, { ...local, filters: {}, labels: ['a', 'b'] }],
  ])('%s', (_, query, expected) => {
    expect(readStudyListAddress(query)).toEqual(expected)
  })

  it.each([
    [{}, null],
    [{ expand: null }, 'study'],
    [{ expand: '' }, 'study'],
    [{ expand: 'series' }, 'series'],
    [{ expand: 'instance' }, 'instance'],
    [{ expand: 'everything' }, null],
  ])('expand in %j unfolds to %s', (query, level) => {
    expect(expandLevel(query)).toBe(level)
  })
})
