import * as api from '../../api/index.js'

// Every label in use on the host.
const state = () => ({ allLabels: [] })

const mutations = {
  setLabels(state, labels) {
    state.allLabels = labels
  },
}

const actions = {
  // Called at start-up and after every change of a study's labels, often without waiting: a host
  // that cannot answer leaves the labels that were known, and says so once in the console.
  async refresh({ commit }) {
    try {
      commit('setLabels', await api.loadAllLabels())
    } catch (error) {
      console.warn('The labels could not be loaded:', api.describeRequestError(error))
    }
  },
}

export default { namespaced: true, state, mutations, actions }
