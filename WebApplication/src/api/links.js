import { hostApiBase } from './hostAddress.js'
import { encodePathSegment, hostPath, path, withQuery } from './addressBuilding.js'
import { pluralizeResourceLevel } from './resourceLevels.js'

// Addresses that buttons and links open; no request is made. All are under the host API base,
// except the OHIF and MedDream ones, which start with the viewer's public root in `options`
// (the UiOptions OhifViewer3PublicRoot, OhifViewerPublicRoot, EnableOpenInOhifViewer3,
// MedDreamViewerPublicRoot).

const levelPath = (level, id) => pluralizeResourceLevel(level) + '/' + path`${id}`

export const getRaveloViewerUrl = (level, id) => withQuery(hostPath`ravelo-app/app/index.html`, { [level]: id })

export const getTiberViewerUrl = (level, uid) => withQuery(hostPath`tiber-viewer/index.html`, { [level]: uid })

export const getTiberViewerUrlForBulkStudies = (uids) => withQuery(hostPath`tiber-viewer/index.html`, { study: uids })

// VolView 1.0 takes only "urls"; later versions also want the file name of each URL.
// `version`: the one the volview sibling reports.
export function getVolViewUrl(level, id, version) {
  const names = version !== undefined && version !== null && version !== '1.0' ? '[archive.zip]' : undefined
  return withQuery(hostPath`volview/index.html`, { names, urls: `[../${levelPath(level, id)}/archive]` })
}

export const getSlidescopeViewerUrl = (seriesId) => withQuery(hostPath`slidescope/app/viewer.html`, { series: seriesId })

const OHIF_DICOM_JSON_ROUTES = {
  basic: ['viewer', {}],
  vr: ['viewer', { hangingprotocolId: 'mprAnd3DVolumeViewport' }],
  tmtv: ['tmtv', {}],
  seg: ['segmentation', {}],
  microscopy: ['microscopy', {}],
}

function ohifRoute(mode) {
  return Object.hasOwn(OHIF_DICOM_JSON_ROUTES, mode) ? OHIF_DICOM_JSON_ROUTES[mode] : undefined
}

// The OHIF (version 3) link of a mode, for a study served by the host as DICOM JSON; undefined
// for an unknown mode.
export function getOhifViewerUrlForDicomJson(mode, id, options) {
  const route = ohifRoute(mode)
  if (!route) {
    return undefined
  }
  const [page, members] = route
  return withQuery(options.OhifViewer3PublicRoot + page, { ...members, url: `../studies/${encodePathSegment(id)}/ohif-dicom-json` })
}

// The OHIF link for studies served through DICOMweb; uids is one UID or a list of them. Without
// OHIF version 3 the mode is ignored and the version 2 form is used.
export function getOhifViewerUrlForDicomWeb(mode, uids, options) {
  const list = Array.isArray(uids) ? uids : [uids]
  if (options.EnableOpenInOhifViewer3 !== true) {
    return options.OhifViewerPublicRoot + 'Viewer/' + list.map(encodePathSegment).join(',')
  }
  const route = ohifRoute(mode)
  if (!route) {
    return undefined
  }
  const [page, members] = route
  return withQuery(options.OhifViewer3PublicRoot + page, { ...members, StudyInstanceUIDs: list })
}

// Only OHIF version 3 opens several studies at once; otherwise there is no address.
export function getOhifViewerUrlForDicomWebBulkStudies(mode, uids, options) {
  if (options.EnableOpenInOhifViewer3 !== true) {
    return undefined
  }
  return getOhifViewerUrlForDicomWeb(mode, uids, options)
}

export const getMedDreamViewerUrl = (studyInstanceUid, options) =>
  withQuery(options.MedDreamViewerPublicRoot ?? '', { study: studyInstanceUid })

export const getInstancePreviewUrl = (id) => hostPath`instances/${id}/preview`
export const getInstancePdfUrl = (id) => hostPath`instances/${id}/pdf`
export const getInstanceDownloadUrl = (id) => hostPath`instances/${id}/file`
export const getDownloadZipUrl = (level, id) => `${hostApiBase()}${levelPath(level, id)}/archive`
export const getDownloadDicomDirUrl = (level, id) => `${hostApiBase()}${levelPath(level, id)}/media`

export function getBulkDownloadZipUrl(ids) {
  return ids && ids.length > 0 ? withQuery(hostPath`tools/create-archive`, { resources: ids }) : undefined
}

export function getBulkDownloadDicomDirUrl(ids) {
  return ids && ids.length > 0 ? withQuery(hostPath`tools/create-media`, { resources: ids }) : undefined
}

// suffix: a fixed route text such as "/tags?simplify" or "/metadata?expand".
export const getApiUrl = (level, id, suffix) => `${hostApiBase()}${levelPath(level, id)}${suffix ?? ''}`

// The host's own web interface.
export const getLegacyUiUrl = () => hostPath`app/explorer.html`
