import * as api from '../../api/index.js'
import { SourceType } from '../sourceType.js'

// The study list: its source, filters and results. The search itself comes with the study list;
// what is here is what the side menu shows (counts, label filter, browsed source).
const state = () => ({
  studies: [],
  studiesIds: [],
  labelsFilter: [],
  statistics: {},
  isSearching: false,
  sourceType: SourceType.LOCAL_MORVANE,
  remoteSource: null,
})

const sourceTypes = { dicom: SourceType.REMOTE_DICOM, 'dicom-web': SourceType.REMOTE_DICOM_WEB }

const mutations = {
  setStudiesIds(state, studiesIds) { state.studiesIds = studiesIds },
  setStudies(state, studies) { state.studies = studies },
  setLabelsFilter(state, labels) { state.labelsFilter = [...labels] },
  setStatistics(state, statistics) { state.statistics = statistics },
  setIsSearching(state, isSearching) { state.isSearching = isSearching },
  // "source-type" as the address writes it ("dicom", "dicom-web"; anything else is the archive).
  setSource(state, { sourceType, remoteSource }) {
    state.sourceType = sourceTypes[sourceType] ?? SourceType.LOCAL_MORVANE
    state.remoteSource = state.sourceType === SourceType.LOCAL_MORVANE ? null : remoteSource ?? null
  },
}

const actions = {
  async initialLoad({ dispatch }) {
    await dispatch('loadStatistics')
  },
  async loadStatistics({ commit }) {
    commit('setStatistics', await api.getStatistics())
  },
  updateLabelsFilterNoReload({ commit }, { labels }) {
    commit('setLabelsFilter', labels)
  },
  updateSource({ commit }, { 'source-type': sourceType, 'remote-source': remoteSource }) {
    commit('setSource', { sourceType, remoteSource })
  },
}

export default { namespaced: true, state, mutations, actions }
