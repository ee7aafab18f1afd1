// How the application is configured: Lumora's configuration answer and what the host reports.
const state = () => ({
  installedPlugins: {},
  morvanePeers: [],
  targetDicomWebServers: [],
  queryableDicomWebServers: [],
  queryableDicomModalities: [],
  targetDicomModalities: [],
  maxStudiesDisplayed: 100,
  morvaneApiUrl: '../../',
  uiOptions: {},
  userProfile: null,
  tokens: {},
  loaded: false,
  system: {},
  ohifDataSource: 'dicom-web',
  customLogoUrl: null,
  hasCustomLogo: false,
  requestedTagsForStudyList: [],
})

const mutations = {
  setUiOptions(state, uiOptions) { state.uiOptions = uiOptions },
  setUserProfile(state, profile) { state.userProfile = profile },
  setInstalledPlugin(state, { id, record }) {
    state.installedPlugins = { ...state.installedPlugins, [id]: record }
  },
  // The side menu browses the same servers and modalities that the send-to menu targets.
  setDicomWebServers(state, servers) {
    state.targetDicomWebServers = servers
    state.queryableDicomWebServers = servers
  },
  setDicomModalities(state, modalities) {
    state.queryableDicomModalities = modalities
    state.targetDicomModalities = modalities
  },
  setOhifDataSource(state, dataSource) { state.ohifDataSource = dataSource },
  setMorvanePeers(state, peers) { state.morvanePeers = peers },
  setSystem(state, system) { state.system = system },
  setLoaded(state) { state.loaded = true },
  setTokens(state, tokens) { state.tokens = tokens },
  setCustomLogo(state, { url, hasCustomLogo }) {
    state.customLogoUrl = url
    state.hasCustomLogo = hasCustomLogo
  },
}

export default { namespaced: true, state, mutations }
