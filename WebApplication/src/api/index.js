// The browser's only way to the servers: every request of every page goes through this module,
// and it builds the addresses that links open. Import from here:
//   import { findStudies, updateAuthHeader, ... } from '../api/index.js'
//
// The client keeps no options: what an operation needs of the configuration (the cap
// MaxStudiesDisplayed, the requested tags, a viewer's root) is one of its arguments, which
// callers read from the `configuration` store at the moment of the call.
//
// Set-up, once per page, before the first request:
//   attachTagCatalogue(i18n)     the catalogue that translateDicomTag reads
//   storeToken(entry, value)     keeps a credential in session storage; entries: "vue-token"
//                                (identity provider), "token", "auth-token", "authorization"
//   updateAuthHeader(name?)      sends that credential as a header with every later request
//   hostApiBase()                the host API base for this page ("../../" under "/ui/"); the
//                                store's morvaneApiUrl should hold it
// After loading the configuration:
//   setTranslateDicomTags(on)    the option TranslateDicomTags
//   setPatientNameFormatting(capture, formatting)   the options PatientNameCapture/Formatting
//
// Operations answer what the callers use: lists and records as the host gives them, a job's "ID"
// for operations that start a job, "Last" for getLastChangeId, "Changes" for getChanges. A failed
// request rejects with the HTTP client's error, except remoteDicomFind and qidoRs, which log and
// answer an empty list unless their last argument is { throwOnFailure: true }. findStudies, remoteDicomFind (cancellable) and qidoRs (cancellable) each
// have a cancellation slot: a new request aborts the previous one of its kind; an aborted
// findStudies rejects with an error for which isCancelledRequest(error) is true.
//
// Files: hostAddress (bases), addressBuilding (encoded paths, queries from objects), httpClient,
// credentials, cancellation, resourceLevels; the operations by subject:
// systemAndLists, localArchive, remoteArchives, resourceChanges, labels, accessControl, links.

export { EXTENSION_API_BASE, hostApiBase, hostApiBaseFor } from './hostAddress.js'
export { httpClient, isCancelledRequest, describeRequestError } from './httpClient.js'
export { requestFailure, requestFailureMessage, NETWORK_ERROR_MESSAGE } from './requestFailure.js'
export {
  updateAuthHeader,
  storeToken,
  readToken,
  forgetToken,
  IDENTITY_PROVIDER_TOKEN_ENTRY,
  ADDRESS_CREDENTIAL_NAMES,
} from './credentials.js'
export { pluralizeResourceLevel } from './resourceLevels.js'

export {
  loadPreLoginConfiguration,
  loadLmaConfiguration,
  loadDicomWebServers,
  loadMorvanePeers,
  loadDicomModalities,
  loadSystem,
  getStatistics,
  loadAllLabels,
  getVerboseLevel,
  setVerboseLevel,
  getDeferredPurgeStatus,
  generateUid,
} from './systemAndLists.js'

export {
  findStudies,
  cancelFindStudies,
  getSamePatientStudies,
  getLastChangeId,
  getChanges,
  findPatient,
  findStudy,
  studyExists,
  getPatient,
  getStudy,
  getStudySeries,
  getSeriesInstances,
  getStudyInstances,
  getStudyInstancesExpanded,
  getSeriesParentStudy,
  getInstanceParentStudy,
  getResourceStudy,
  getInstanceTags,
  getSimplifiedInstanceTags,
  getInstanceHeader,
} from './localArchive.js'

export {
  remoteDicomFind,
  cancelRemoteDicomFind,
  qidoRs,
  cancelQidoRs,
  remoteModalityEcho,
  remoteDicomRetrieveResource,
  remoteDicomRetrieveResources,
  wadoRsRetrieve,
} from './remoteArchives.js'

export {
  sendToDicomWebServer,
  sendToMorvanePeer,
  sendToMorvanePeerWithPeerAccelerator,
  sendToDicomModality,
  getJobStatus,
  deleteResource,
  deleteResources,
  anonymizeResource,
  modifyResource,
  mergeSeriesInExistingStudy,
  uploadFile,
  createDicom,
} from './resourceChanges.js'

export { getLabels, addLabel, removeLabel, removeAllLabels, updateLabels } from './labels.js'

export { createToken, parseToken, getPermissionsList, getRolesConfig, setRolesConfig } from './accessControl.js'

export {
  getRaveloViewerUrl,
  getTiberViewerUrl,
  getTiberViewerUrlForBulkStudies,
  getVolViewUrl,
  getSlidescopeViewerUrl,
  getOhifViewerUrlForDicomJson,
  getOhifViewerUrlForDicomWeb,
  getOhifViewerUrlForDicomWebBulkStudies,
  getMedDreamViewerUrl,
  getInstancePreviewUrl,
  getInstancePdfUrl,
  getInstanceDownloadUrl,
  getDownloadZipUrl,
  getDownloadDicomDirUrl,
  getBulkDownloadZipUrl,
  getBulkDownloadDicomDirUrl,
  getApiUrl,
  getLegacyUiUrl,
} from './links.js'

export * from '../helpers/index.js'
