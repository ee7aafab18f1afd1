// The jobs started from this page, followed until they end or are closed.
const state = () => ({
  jobs: {},
  jobsIds: [],
  maxJobsInHistory: 5,
})

const mutations = {
  addJob(state, { jobId, name, maxHistory }) {
    state.jobs = { ...state.jobs, [jobId]: { id: jobId, name, isRunning: true, status: null } }
    state.jobsIds = [...state.jobsIds.filter((id) => id !== jobId), jobId]
    while (maxHistory > 0 && state.jobsIds.length > maxHistory) {
      const [oldest, ...rest] = state.jobsIds
      const { [oldest]: _removed, ...kept } = state.jobs
      state.jobs = kept
      state.jobsIds = rest
    }
  },
  removeJob(state, { jobId }) {
    const { [jobId]: _removed, ...kept } = state.jobs
    state.jobs = kept
    state.jobsIds = state.jobsIds.filter((id) => id !== jobId)
  },
}

const actions = {
  // The history limit is the option read when the job is added; 0 keeps every job.
  addJob({ commit, rootState }, { jobId, name }) {
    const maxHistory = Number(rootState.configuration.uiOptions.MaxMyJobsHistorySize ?? 0)
    commit('addJob', { jobId, name, maxHistory })
  },
  removeJob({ commit }, { jobId }) {
    commit('removeJob', { jobId })
  },
}

export default { namespaced: true, state, mutations, actions }
