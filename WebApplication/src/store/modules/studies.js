// The study list: its source, filters and results.
export default { namespaced: true, state: () => ({}) }
