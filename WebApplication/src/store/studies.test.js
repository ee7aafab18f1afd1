import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// The API client is replaced at its module boundary: these tests are about what the store asks
// for and what it does with the answers.
vi.mock('../api/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  findStudies: vi.fn(),
  remoteDicomFind: vi.fn(),
  qidoRs: vi.fn(),
  getStatistics: vi.fn(async () => ({ CountStudies: 3 })),
  getLabels: vi.fn(),
  cancelFindStudies: vi.fn(),
  cancelRemoteDicomFind: vi.fn(),
  cancelQidoRs: vi.fn(),
}))

const api = await import('../api/index.js')
const { createAppStore } = await import('./index.js')
const { SourceType } = await import('./sourceType.js')

const study = (id, date, extra = {}) => ({ ID: id, MainDicomTags: date === undefined ? {} : { StudyDate: date }, Labels: [], ...extra })

function storeWithColumns(columns = ['PatientName', 'modalities', 'seriesAndInstancesCount']) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', { StudyListColumns: columns })
  return store
}

beforeEach(() => { vi.clearAllMocks() })
afterEach(() => { vi.restoreAllMocks() })

describe('filters', () => {
  it.each([
    ['no filter at all', {}, [], true],
    ['only NONE as modalities', { ModalitiesInStudy: 'NONE' }, [], true],
    ['a name', { PatientName: 'Doe' }, [], false],
    ['a label only', {}, ['teaching'], false],
    ['a tag from the address', { InstitutionName: 'x' }, [], false],
  ])('%s: the filter is empty = %s', (_, filters, labels, empty) => {
    const store = storeWithColumns()
    for (const [tag, value] of Object.entries(filters)) {
      store.commit('studies/setFilter', { tag, value })
    }
    store.commit('studies/setLabelsFilter', labels)
    expect(store.getters['studies/isFilterEmpty']).toBe(empty)
  })

  it('clearing empties every tag filter, added ones included, and the labels', () => {
    const store = storeWithColumns()
    store.commit('studies/setFilter', { tag: 'InstitutionName', value: 'x' })
    store.commit('studies/setFilter', { tag: 'PatientName', value: 'Doe' })
    store.commit('studies/setLabelsFilter', ['a'])
    store.commit('studies/clearFilter')
    expect(Object.values(store.state.studies.dicomTagsFilters).every((value) => value === '')).toBe(true)
    expect(store.state.studies.dicomTagsFilters).toHaveProperty('InstitutionName', '')
    expect(store.getters['studies/isFilterEmpty']).toBe(true)
  })
})

describe('local search', () => {
  it('asks for the query with every label required, and lists the answer newest first, undated last', async () => {
    api.findStudies.mockResolvedValue([study('b', '20200101'), study('none'), study('a', '20240101'), study('c', '20200101')])
    const store = storeWithColumns()
    store.commit('studies/setLabelsFilter', ['teaching', 'review'])
    await store.dispatch('studies/updateFilter', { tag: 'PatientName', value: '"Doe"' })
    expect(api.findStudies).toHaveBeenCalledWith({ PatientName: 'Doe' }, ['teaching', 'review'], 'All')
    expect(store.state.studies.studiesIds).toEqual(['a', 'b', 'c', 'none'])
    expect(store.state.studies.studies.map((record) => record.sourceType)).toEqual([0, 0, 0, 0])
    expect(store.state.studies.isSearching).toBe(false)
  })

  it('with an empty filter, empties the list and asks nothing', async () => {
    const store = storeWithColumns()
    store.commit('studies/setStudiesIds', ['x'])
    await store.dispatch('studies/reloadFilteredStudies')
    expect(api.findStudies).not.toHaveBeenCalled()
    expect(store.state.studies.studiesIds).toEqual([])
  })

  it('a failing search leaves the list empty and says so in the console', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    api.findStudies.mockRejectedValue(new Error('aborted'))
    const store = storeWithColumns()
    await store.dispatch('studies/updateFilter', { tag: 'PatientID', value: '123' })
    expect(store.state.studies.studies).toEqual([])
    expect(store.state.studies.isSearching).toBe(false)
    expect(log).toHaveBeenCalledWith('Find studies cancelled')
  })

  it('a search superseded by a later one neither lists its answer nor clears the searching flag', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    let rejectFirst
    let resolveSecond
    api.findStudies
      .mockImplementationOnce(() => new Promise((_, reject) => { rejectFirst = reject }))
      .mockImplementationOnce(() => new Promise((resolve) => { resolveSecond = resolve }))
    const store = storeWithColumns()
    const first = store.dispatch('studies/updateFilter', { tag: 'PatientID', value: '12' })
    const second = store.dispatch('studies/updateFilter', { tag: 'PatientID', value: '123' })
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
  it.each([
    ['a DICOM modality', 'dicom', 'remoteDicomFind'],
    ['a DICOMweb server', 'dicom-web', 'qidoRs'],
  ])('on %s asks for the study tags, the requested tags and the filters', async (_, sourceType, operation) => {
    api[operation].mockResolvedValue([
      { StudyInstanceUID: '1.2.3', PatientID: 'P1', NumberOfStudyRelatedSeries: '2' },
    ])
    const store = storeWithColumns()
    store.commit('studies/setSource', { sourceType, remoteSource: 'pacs' })
    await store.dispatch('studies/updateFilter', { tag: 'PatientID', value: 'P1' })
    expect(api[operation]).toHaveBeenCalledWith('Study', 'pacs', {
      PatientBirthDate: '',
      PatientID: '*P1*',
      AccessionNumber: '',
      StudyDescription: '',
      StudyDate: '',
      ModalitiesInStudy: '',
      NumberOfStudyRelatedInstances: '',
      NumberOfStudyRelatedSeries: '',
    }, true)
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
    await store.dispatch('studies/updateFilter', { tag: 'PatientID', value: 'P1' })
    expect(store.state.studies.studies).toEqual([])
  })
})

describe('list and selection', () => {
  async function listed(ids) {
    const store = storeWithColumns()
    api.findStudies.mockResolvedValue(ids.map((id, index) => study(id, `2024010${9 - index}`)))
    await store.dispatch('studies/updateFilter', { tag: 'PatientID', value: 'x' })
    return store
  }

  it('selecting two studies one after the other keeps exactly two records, each once', async () => {
    const store = await listed(['a', 'b', 'c'])
    for (const studyId of ['b', 'a', 'b']) {
      await store.dispatch('studies/selectStudy', { studyId, isSelected: true })
    }
    expect(store.state.studies.selectedStudiesIds).toEqual(['b', 'a'])
    expect(store.state.studies.selectedStudies.map((record) => record.ID)).toEqual(['b', 'a'])
    await store.dispatch('studies/selectStudy', { studyId: 'b', isSelected: false })
    expect(store.state.studies.selectedStudies.map((record) => record.ID)).toEqual(['a'])
  })

  it('deleting a selected study removes it from the list and the selection, and reloads the statistics', async () => {
    const store = await listed(['a', 'b'])
    await store.dispatch('studies/selectAllStudies', { isSelected: true })
    await store.dispatch('studies/deleteStudy', { studyId: 'a' })
    expect(store.state.studies.studiesIds).toEqual(['b'])
    expect(store.state.studies.studies.map((record) => record.ID)).toEqual(['b'])
    expect(store.state.studies.selectedStudiesIds).toEqual(['b'])
    expect(store.state.studies.selectedStudies.map((record) => record.ID)).toEqual(['b'])
    expect(api.getStatistics).toHaveBeenCalled()
  })

  it('adding replaces a listed study in place and appends a new one', async () => {
    const store = await listed(['a', 'b'])
    await store.dispatch('studies/addStudy', { studyId: 'a', study: study('a', '19990101'), reloadStats: false })
    await store.dispatch('studies/addStudy', { studyId: 'z', study: study('z', '19990101'), reloadStats: false })
    expect(store.state.studies.studiesIds).toEqual(['a', 'b', 'z'])
    expect(store.state.studies.studies[0].MainDicomTags.StudyDate).toBe('19990101')
    expect(api.getStatistics).not.toHaveBeenCalled()
  })

  it('reloads the labels of the studies one after the other', async () => {
    const store = await listed(['a', 'b'])
    const order = []
    api.getLabels.mockImplementation(async (id) => { order.push(id); return [`label-${id}`] })
    await store.dispatch('studies/refreshStudiesLabels', { studiesIds: ['b', 'a'] })
    expect(order).toEqual(['b', 'a'])
    expect(store.state.studies.studies.map((record) => record.Labels)).toEqual([['label-a'], ['label-b']])
  })

  it('a study whose labels cannot be reloaded keeps its own, says so, and the next one is still reloaded', async () => {
    const store = await listed(['a', 'b'])
    store.commit('studies/refreshStudyLabels', { studyId: 'a', labels: ['kept'] })
    const warning = vi.spyOn(console, 'warn').mockImplementation(() => {})
    api.getLabels.mockImplementation(async (id) => {
      if (id === 'a') throw new Error('Network Error')
      return ['fresh']
    })
    await store.dispatch('studies/refreshStudiesLabels', { studiesIds: ['a', 'b'] })
    expect(store.state.studies.studies.map((record) => record.Labels)).toEqual([['kept'], ['fresh']])
    expect(warning).toHaveBeenCalledWith('The labels of study a could not be reloaded:', expect.stringContaining('Network Error'))
  })
})
