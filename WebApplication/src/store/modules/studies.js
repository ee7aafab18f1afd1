import { markRaw } from 'vue'
import * as api from '../../api/index.js'
import { SourceType } from '../sourceType.js'
import { DEFAULT_TAG_FILTERS, NO_MODALITY } from '../studyFilters.js'

// The study list: its source, the filters that were applied, the studies found, the selection
// and the host's statistics. The store owns the applied filters: the list writes its page
// address from them and reads an address into them. The list's form, timers and searches
// belong to the list component.

const emptyTagFilters = () => Object.fromEntries(DEFAULT_TAG_FILTERS.map((tag) => [tag, '']))

const state = () => ({
  studies: [],
  studiesIds: [],
  dicomTagsFilters: emptyTagFilters(),
  labelsFilter: [],
  statistics: {},
  isSearching: false,
  // why the last search failed ({ status, message }), null when it did not
  searchFailure: null,
  selectedStudiesIds: [],
  selectedStudies: [],
  sourceType: SourceType.LOCAL_MORVANE,
  remoteSource: null,
})

const sourceTypes = { dicom: SourceType.REMOTE_DICOM, 'dicom-web': SourceType.REMOTE_DICOM_WEB }

const isEmptyFilterValue = (tag, value) => !value || (tag === 'ModalitiesInStudy' && value === NO_MODALITY)

const getters = {
  isFilterEmpty: (state) =>
    Object.entries(state.dicomTagsFilters).every(([tag, value]) => isEmptyFilterValue(tag, value)) && state.labelsFilter.length === 0,
  areTagFiltersEmpty: (state) => Object.entries(state.dicomTagsFilters).every(([tag, value]) => isEmptyFilterValue(tag, value)),
}

function removeFromSelection(state, studyId) {
  state.selectedStudiesIds = state.selectedStudiesIds.filter((id) => id !== studyId)
  state.selectedStudies = state.selectedStudies.filter((study) => study.ID !== studyId)
}

// The records of the list are replaced whole, never changed in place: only the lists that hold
// them are reactive, which spares a thousand-row list the proxies of every tag of every record.
const asRecord = (study) => markRaw(study)

const mutations = {
  setStudiesIds(state, studiesIds) {
    state.studiesIds = studiesIds
  },
  setSearchFailure(state, failure) {
    state.searchFailure = failure
  },
  setStudies(state, studies) {
    state.studies = studies.map(asRecord)
  },
  addStudy(state, { studyId, study: answer }) {
    const study = asRecord(answer)
    const index = state.studiesIds.indexOf(studyId)
    if (index === -1) {
      state.studiesIds.push(studyId)
      state.studies.push(study)
    } else {
      state.studies.splice(index, 1, study)
    }
    const selected = state.selectedStudiesIds.indexOf(studyId)
    if (selected !== -1) {
      state.selectedStudies.splice(selected, 1, study)
    }
  },
  setFilter(state, { tag, value }) {
    state.dicomTagsFilters = { ...state.dicomTagsFilters, [tag]: value ?? '' }
  },
  clearFilter(state) {
    state.dicomTagsFilters = Object.fromEntries(Object.keys(state.dicomTagsFilters).map((tag) => [tag, '']))
    state.labelsFilter = []
  },
  setLabelsFilter(state, labels) {
    state.labelsFilter = [...labels]
  },
  // "source-type" as the address writes it ("dicom", "dicom-web"; anything else is the archive),
  // or a SourceType.
  setSource(state, { sourceType, remoteSource }) {
    const type = typeof sourceType === 'number' ? sourceType : sourceTypes[sourceType]
    state.sourceType = type ?? SourceType.LOCAL_MORVANE
    state.remoteSource = state.sourceType === SourceType.LOCAL_MORVANE ? null : (remoteSource ?? null)
  },
  deleteStudy(state, studyId) {
    const index = state.studiesIds.indexOf(studyId)
    if (index !== -1) {
      state.studiesIds.splice(index, 1)
      state.studies.splice(index, 1)
    }
    removeFromSelection(state, studyId)
  },
  refreshStudyLabels(state, { studyId, labels }) {
    const index = state.studiesIds.indexOf(studyId)
    if (index !== -1) {
      state.studies.splice(index, 1, asRecord({ ...state.studies[index], Labels: labels }))
    }
  },
  setStatistics(state, statistics) {
    state.statistics = statistics
  },
  setIsSearching(state, isSearching) {
    state.isSearching = isSearching
  },
  selectStudy(state, { studyId, isSelected }) {
    if (!isSelected) {
      removeFromSelection(state, studyId)
      return
    }
    const study = state.studies[state.studiesIds.indexOf(studyId)]
    if (study && !state.selectedStudiesIds.includes(studyId)) {
      state.selectedStudiesIds.push(studyId)
      state.selectedStudies.push(study)
    }
  },
  selectAllStudies(state, isSelected) {
    state.selectedStudiesIds = isSelected ? [...state.studiesIds] : []
    state.selectedStudies = isSelected ? [...state.studies] : []
  },
}

const actions = {
  async initialLoad({ dispatch }) {
    await dispatch('loadStatistics')
  },
  async loadStatistics({ commit }) {
    commit('setStatistics', await api.getStatistics())
  },
  updateFilterNoReload({ commit }, { tag, value }) {
    commit('setFilter', { tag, value })
  },
  updateLabelsFilterNoReload({ commit }, { labels }) {
    commit('setLabelsFilter', labels)
  },
  updateSource({ commit }, { 'source-type': sourceType, 'remote-source': remoteSource }) {
    commit('setSource', { sourceType, remoteSource })
  },
  clearFilterNoReload({ commit }) {
    commit('clearFilter')
  },
  clearStudies({ commit }) {
    commit('setStudiesIds', [])
    commit('setStudies', [])
  },
  async deleteStudy({ commit, dispatch }, { studyId }) {
    commit('deleteStudy', studyId)
    await dispatch('loadStatistics')
  },
  async addStudy({ commit, dispatch, state }, { studyId, study, reloadStats }) {
    commit('addStudy', { studyId, study: { ...study, sourceType: study.sourceType ?? state.sourceType } })
    if (reloadStats) {
      await dispatch('loadStatistics')
    }
  },
  // A study no longer listed (the list was rebuilt meanwhile) is not brought back.
  async reloadStudy({ commit, dispatch, state }, { studyId, study }) {
    if (!state.studiesIds.includes(studyId)) {
      return
    }
    commit('addStudy', { studyId, study: { ...study, sourceType: study.sourceType ?? state.sourceType } })
    await dispatch('loadStatistics')
  },
  selectStudy({ commit }, { studyId, isSelected }) {
    commit('selectStudy', { studyId, isSelected })
  },
  selectAllStudies({ commit }, { isSelected }) {
    commit('selectAllStudies', isSelected)
  },
  // A study whose labels cannot be read keeps the ones it shows; its neighbours are still reloaded.
  async refreshStudiesLabels({ commit }, { studiesIds }) {
    for (const studyId of studiesIds) {
      try {
        commit('refreshStudyLabels', { studyId, labels: await api.getLabels(studyId) })
      } catch (error) {
        console.warn(`The labels of study ${studyId} could not be reloaded:`, api.describeRequestError(error))
      }
    }
  },
}

export default { namespaced: true, state, getters, mutations, actions }
