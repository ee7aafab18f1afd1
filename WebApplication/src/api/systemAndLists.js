import { answerOfEndedRequest, getData, httpClient, TEXT_BODY } from './httpClient.js'
import { EXTENSION_API_BASE } from './hostAddress.js'
import { hostPath, withQuery } from './addressBuilding.js'

// Lumora's configuration, the host's lists of remote nodes, its system record and its tools.

// `sentEarly`: a promise of the ended XMLHttpRequest that a page sent for it before its scripts
// were loaded; its answer is read as this client reads its own. Without it, a new request.
export const loadPreLoginConfiguration = async (sentEarly) =>
  sentEarly ? answerOfEndedRequest(await sentEarly).data : getData(`${EXTENSION_API_BASE}pre-login-configuration`)
export const loadLmaConfiguration = async () => getData(`${EXTENSION_API_BASE}configuration`)

export const loadDicomWebServers = async () => getData(hostPath`dicom-web/servers`)
export const loadMorvanePeers = async () => getData(hostPath`peers`)
export const loadDicomModalities = async () => getData(hostPath`modalities`)
export const loadSystem = async () => getData(hostPath`system`)
export const getStatistics = async () => getData(hostPath`statistics`)
export const loadAllLabels = async () => getData(hostPath`tools/labels`)
export const getVerboseLevel = async () => getData(hostPath`tools/log-level`)
export const getDeferredPurgeStatus = async () => getData(hostPath`plugins/deferred-purge/status`)

// level: "default", "verbose" or "trace", sent as the raw body.
export async function setVerboseLevel(level) {
  await httpClient.put(hostPath`tools/log-level`, String(level), TEXT_BODY)
}

// A new DICOM UID for the level ("patient", "study", "series", "instance").
export const generateUid = async (level) => getData(withQuery(hostPath`tools/generate-uid`, { level }))
