import * as api from '../../api/index.js'

// Every label in use on the host.
const state = () => ({ allLabels: [] })

const mutations = {
  setLabels(state, labels) { state.allLabels = labels },
}

const actions = {
  async refresh({ commit }) {
    commit('setLabels', await api.loadAllLabels())
  },
}

export default { namespaced: true, state, mutations, actions }
