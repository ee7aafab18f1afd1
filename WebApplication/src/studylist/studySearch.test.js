import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { cancelledRequest } from '../api/httpClient.js'

// The API client is replaced at its module boundary: these tests are about what a search asks
// for and what it does with the answers.
vi.mock('../api/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  findStudies: vi.fn(),
  remoteDicomFind: vi.fn(),
  qidoRs: vi.fn(),
  getStatistics: vi.fn(async () => ({ CountStudies: 3 })),
  cancelFindStudies: vi.fn(),
  cancelRemoteDicomFind: vi.fn(),
  cancelQidoRs: vi.fn(),
}))

const api = await import('../api/index.js')
const { createAppStore } = await import('../store/index.js')
const { SourceType } = await import('../store/sourceType.js')
const { searchStudies } = await import('./studySearch.js')

// A rejection as the HTTP client gives it for an answer with that status (and host "Message").
const httpError = (status, message) =>
  Object.assign(new Error(`Request failed with status code ${status}`), {
    response: { status, data: message ? { Message: message } : '' },
  })

const study = (id, date, extra = {}) => ({ ID: id, MainDicomTags: date === undefined ? {} : { StudyDate: date }, Labels: [], ...extra })

function storeWithColumns(columns = ['PatientName', 'modalities', 'seriesAndInstancesCount']) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', { StudyListColumns: columns })
  return store
}

// Applies one tag filter and searches, as the list does.
function searchWith(store, tag, value) {
  store.commit('studies/setFilter', { tag, value })
  return searchStudies(store)
}

beforeEach(() => {
  vi.clearAllMocks()
})
afterEach(() => {
  vi.restoreAllMocks()
})

describe('local search', () => {
  it('asks for the query with every label required, and lists the answer newest first, undated last', async () => {
    api.findStudies.mockResolvedValue([study('b', '20200101'), study('none'), study('a', '20240101'), study('c', '20200101')])
    const store = storeWithColumns()
    store.commit('studies/setLabelsFilter', ['teaching', 'review'])
    await searchWith(store, 'PatientName', '"Doe"')
    expect(api.findStudies).toHaveBeenCalledWith({ PatientName: 'Doe' }, ['teaching', 'review'], 'All', {
      limit: 100,
      requestedTags: ['ModalitiesInStudy', 'NumberOfStudyRelatedInstances', 'NumberOfStudyRelatedSeries'],
    })
    expect(store.state.studies.studiesIds).toEqual(['a', 'b', 'c', 'none'])
    expect(store.state.studies.studies.map((record) => record.sourceType)).toEqual([0, 0, 0, 0])
    expect(store.state.studies.isSearching).toBe(false)
  })

  it('with an empty filter, empties the list and asks nothing', async () => {
    const store = storeWithColumns()
    store.commit('studies/setStudiesIds', ['x'])
    await searchStudies(store)
    expect(api.findStudies).not.toHaveBeenCalled()
    expect(store.state.studies.studiesIds).toEqual([])
  })

  // [case, rejection, failure kept in the store (null: the search ends silently)]
  it.each([
    [
      'no answer at all (host stopped)',
      Object.assign(new Error('Network Error'), { code: 'ERR_NETWORK' }),
      { status: null, message: null },
    ],
    ['a 500 without a reason', httpError(500), { status: 500, message: null }],
    ["a refusal with the host's reason", httpError(403, 'Forbidden for this user'), { status: 403, message: 'Forbidden for this user' }],
    ['an aborted search', cancelledRequest(), null],
  ])('%s: the list is emptied and the failure is %o', async (_, rejection, failure) => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'error').mockImplementation(() => {})
    api.findStudies.mockRejectedValue(rejection)
    const store = storeWithColumns()
    store.commit('studies/setStudiesIds', ['old'])
    await searchWith(store, 'PatientID', '123')
    expect(store.state.studies.studiesIds).toEqual([])
    expect(store.state.studies.searchFailure).toEqual(failure)
    expect(store.state.studies.isSearching).toBe(false)
  })

  it('the next search that succeeds clears the failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    api.findStudies.mockRejectedValueOnce(httpError(500)).mockResolvedValueOnce([study('a', '20240101')])
    const store = storeWithColumns()
    await searchWith(store, 'PatientID', '123')
    expect(store.state.studies.searchFailure).not.toBeNull()
    await searchStudies(store)
    expect(store.state.studies.searchFailure).toBeNull()
    expect(store.state.studies.studiesIds).toEqual(['a'])
  })

  it('a search superseded by a later one neither lists its answer nor clears the searching flag', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    let rejectFirst
    let resolveSecond
    api.findStudies
      .mockImplementationOnce(
        () =>
          new Promise((_, reject) => {
            rejectFirst = reject
          }),
      )
      .mockImplementationOnce(
        () =>
          new Promise((resolve) => {
            resolveSecond = resolve
          }),
      )
    const store = storeWithColumns()
    const first = searchWith(store, 'PatientID', '12')
    const second = searchWith(store, 'PatientID', '123')
    rejectFirst(new Error('cancelled'))
    await first
    expect(store.state.studies.isSearching).toBe(true)
    resolveSecond([study('s', '20240101')])
    await second
    expect(store.state.studies.studiesIds).toEqual(['s'])
    expect(store.state.studies.isSearching).toBe(false)
  })
})

describe('remote search', () => {
  // [source, source-type, operation, arguments after the query]
  it.each([
    ['a DICOM modality', 'dicom', 'remoteDicomFind', [true, { throwOnFailure: true }]],
    ['a DICOMweb server, capped by MaxStudiesDisplayed', 'dicom-web', 'qidoRs', [true, 25, { throwOnFailure: true }]],
  ])('on %s asks for the study tags, the requested tags and the filters', async (_, sourceType, operation, after) => {
    api[operation].mockResolvedValue([{ StudyInstanceUID: '1.2.3', PatientID: 'P1', NumberOfStudyRelatedSeries: '2' }])
    const store = storeWithColumns()
    store.commit('configuration/setUiOptions', { ...store.state.configuration.uiOptions, MaxStudiesDisplayed: 25 })
    store.commit('studies/setSource', { sourceType, remoteSource: 'pacs' })
    await searchWith(store, 'PatientID', 'P1')
    expect(api[operation]).toHaveBeenCalledWith(
      'Study',
      'pacs',
      {
        PatientBirthDate: '',
        PatientID: '*P1*',
        AccessionNumber: '',
        StudyDescription: '',
        StudyDate: '',
        ModalitiesInStudy: '',
        NumberOfStudyRelatedInstances: '',
        NumberOfStudyRelatedSeries: '',
      },
      ...after,
    )
    const [record] = store.state.studies.studies
    expect(record.ID).toBe('1.2.3')
    expect(record.MainDicomTags).toBe(record.PatientMainDicomTags)
    expect(record.RequestedTags.NumberOfStudyRelatedSeries).toBe('2')
    expect(record.sourceType).toBe(sourceType === 'dicom' ? SourceType.REMOTE_DICOM : SourceType.REMOTE_DICOM_WEB)
  })

  it('an empty answer object of a failed remote query lists nothing', async () => {
    api.qidoRs.mockResolvedValue({})
    const store = storeWithColumns()
    store.commit('studies/setSource', { sourceType: 'dicom-web', remoteSource: 'pacs' })
    await searchWith(store, 'PatientID', 'P1')
    expect(store.state.studies.studies).toEqual([])
  })

  it.each([
    ['dicom', 'remoteDicomFind'],
    ['dicom-web', 'qidoRs'],
  ])('a failing %s query is a failure with the host\'s reason, not "nothing found"', async (sourceType, operation) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    api[operation].mockRejectedValue(httpError(500, 'the remote modality refused the association'))
    const store = storeWithColumns()
    store.commit('studies/setSource', { sourceType, remoteSource: 'pacs' })
    await searchWith(store, 'PatientID', 'P1')
    expect(store.state.studies.searchFailure).toEqual({ status: 500, message: 'the remote modality refused the association' })
  })
})
