import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// The API client is replaced at its module boundary: these tests are about what the store asks
// for and what it does with the answers.
vi.mock('../api/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  getStatistics: vi.fn(async () => ({ CountStudies: 3 })),
  getLabels: vi.fn(),
}))

const api = await import('../api/index.js')
const { createAppStore } = await import('./index.js')

const study = (id, date, extra = {}) => ({ ID: id, MainDicomTags: date === undefined ? {} : { StudyDate: date }, Labels: [], ...extra })

function storeWithColumns(columns = ['PatientName', 'modalities', 'seriesAndInstancesCount']) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', { StudyListColumns: columns })
  return store
}

beforeEach(() => {
  vi.clearAllMocks()
})
afterEach(() => {
  vi.restoreAllMocks()
})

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

describe('list and selection', () => {
  async function listed(ids) {
    const store = storeWithColumns()
    store.commit('studies/setStudiesIds', ids)
    store.commit(
      'studies/setStudies',
      ids.map((id, index) => study(id, `2024010${9 - index}`)),
    )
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
    api.getLabels.mockImplementation(async (id) => {
      order.push(id)
      return [`label-${id}`]
    })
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
