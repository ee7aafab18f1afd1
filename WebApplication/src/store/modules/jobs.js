// The jobs started from this browser, followed until they end.
export default { namespaced: true, state: () => ({}) }
