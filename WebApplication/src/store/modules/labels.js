// Every label in use on the host.
const state = () => ({ allLabels: [] })

const mutations = {
  setLabels(state, labels) { state.allLabels = labels },
}

export default { namespaced: true, state, mutations }
