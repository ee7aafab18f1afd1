import * as api from '../../api/index.js'
import { setPatientNameFormatting, setTranslateDicomTags } from '../../helpers/index.js'
import { requestedTagsForStudyList } from '../requestedTags.js'

// How the application is configured: Lumora's configuration answer and what the host reports.
const state = () => ({
  installedPlugins: {},
  morvanePeers: [],
  targetDicomWebServers: [],
  queryableDicomWebServers: [],
  queryableDicomModalities: [],
  targetDicomModalities: [],
  maxStudiesDisplayed: 100,
  morvaneApiUrl: api.hostApiBase(),
  uiOptions: {},
  userProfile: null,
  tokens: {},
  // true once Lumora's configuration answer is stored: the study list's first search and the
  // choice of language need nothing more, and start before the host's lists and system record
  lmaConfigurationLoaded: false,
  loaded: false,
  system: {},
  ohifDataSource: 'dicom-web',
  customLogoUrl: null,
  hasCustomLogo: false,
  requestedTagsForStudyList: [],
})

const getters = {
  // The cap of every study search and of the most-recent walk.
  maxStudiesDisplayed: (state) => state.uiOptions?.MaxStudiesDisplayed ?? state.maxStudiesDisplayed,
}

const mutations = {
  setUiOptions(state, uiOptions) {
    state.uiOptions = uiOptions
    state.requestedTagsForStudyList = requestedTagsForStudyList(uiOptions)
  },
  setUserProfile(state, profile) {
    state.userProfile = profile
  },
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
  setOhifDataSource(state, dataSource) {
    state.ohifDataSource = dataSource
  },
  setMorvanePeers(state, peers) {
    state.morvanePeers = peers
  },
  setSystem(state, system) {
    state.system = system
  },
  setLmaConfigurationLoaded(state) {
    state.lmaConfigurationLoaded = true
  },
  setLoaded(state) {
    state.loaded = true
  },
  setTokens(state, tokens) {
    state.tokens = tokens
  },
  setCustomLogo(state, { url, hasCustomLogo }) {
    state.customLogoUrl = url
    state.hasCustomLogo = hasCustomLogo
  },
}

// A request already under way, whose failure is kept for the moment its answer is read (so
// that requests sent together still warn in a fixed order).
const asked = (request) =>
  request.then(
    (value) => ({ value }),
    () => ({ failed: true }),
  )

// A list the user may not read is left empty: its menu entries and send targets do not appear.
function answered(answer, warning) {
  if (answer.failed) {
    console.warn(warning)
    return null
  }
  return answer.value
}

const loadListOrWarn = async (load, warning) => answered(await asked(load()), warning)

// Modalities and servers answer either a list of names or an object keyed by name.
const namesOf = (answer) => (Array.isArray(answer) ? answer : Object.keys(answer ?? {}))

const actions = {
  async load({ state, commit, dispatch }) {
    // The system record depends on nothing: it is asked for beside the configuration. The peers
    // and the modalities depend on the options; everything is stored in this order.
    const system = api.loadSystem()
    system.catch(() => {}) // its failure is read below, after the lists
    await dispatch('loadLmaConfiguration')
    const options = state.uiOptions
    const peers = options.EnableSendTo === true ? asked(api.loadMorvanePeers()) : null
    const modalities = options.EnableSendTo === true || options.EnableDicomModalities === true ? asked(api.loadDicomModalities()) : null
    if (peers) {
      const names = answered(await peers, 'can not get Morvane peers - not authorized ?')
      if (names) {
        commit('setMorvanePeers', namesOf(names))
      }
    }
    if (modalities) {
      const names = answered(await modalities, 'can not get DICOM modalities - not authorized ?')
      if (names) {
        commit('setDicomModalities', namesOf(names))
      }
    }
    // Without the system record the application is not usable: `loaded` stays false.
    commit('setSystem', await system)
    commit('setLoaded')
  },

  async loadLmaConfiguration({ commit }) {
    const answer = await api.loadLmaConfiguration()
    const uiOptions = answer.UiOptions ?? {}
    commit('setUiOptions', uiOptions)
    commit('setTokens', answer.Tokens ?? {})
    if ('Profile' in answer) {
      commit('setUserProfile', answer.Profile)
    }
    setTranslateDicomTags(uiOptions.TranslateDicomTags === true)
    if ('HasCustomLogo' in answer) {
      commit('setCustomLogo', { url: answer.CustomLogoUrl ?? null, hasCustomLogo: answer.HasCustomLogo === true })
    }
    document.title = typeof answer.CustomTitle === 'string' ? answer.CustomTitle : 'Lumora'
    if ('PatientNameFormatting' in uiOptions && 'PatientNameCapture' in uiOptions) {
      setPatientNameFormatting(uiOptions.PatientNameCapture, uiOptions.PatientNameFormatting)
    }
    for (const [id, record] of Object.entries(answer.Plugins ?? {})) {
      commit('setInstalledPlugin', { id, record })
      if (id === 'dicom-web') {
        const servers = await loadListOrWarn(api.loadDicomWebServers, 'can not get DicomWEB servers - not authorized ?')
        if (servers) {
          commit('setDicomWebServers', namesOf(servers))
        }
      } else if (id === 'ohif' && record?.DataSource) {
        commit('setOhifDataSource', record.DataSource)
      }
    }
    // Written in the same task as the answer's members: whoever waits for it (the study list's
    // first search) starts before the page is drawn with the new options.
    commit('setLmaConfigurationLoaded')
  },
}

export default { namespaced: true, state, getters, mutations, actions }
