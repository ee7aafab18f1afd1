import * as api from '../api/index.js'
import { isSiblingPresent } from './permissions.js'

// The viewer buttons of a group and the first available viewer of a study. The context is the
// one of permissions.js, plus:
//   resourceId, resourceDicomUid   the resource on the host and its StudyInstanceUID or
//                                  SeriesInstanceUID
//   selectedStudyUids              StudyInstanceUIDs of the selected studies (bulk)
//   modalities                     the group's modality list
//   ohifDataSource                 "dicom-web" or "dicom-json"

export const DEFAULT_VIEWER_ICON = 'bi bi-eye'

const SIBLING_VIEWERS = ['ravelo-viewer', 'tiber-viewer', 'volview', 'slidescope']

const OHIF_MODES = {
  ohif: 'basic',
  'ohif-vr': 'vr',
  'ohif-tmtv': 'tmtv',
  'ohif-seg': 'seg',
  'ohif-micro': 'microscopy',
}

const option = (context, name) => context.options?.[name] === true
const ordering = (context) => (Array.isArray(context.options?.ViewersOrdering) ? context.options.ViewersOrdering : [])
const isListed = (context, key) => ordering(context).includes(key)
const atLevel = (context, ...levels) => levels.includes(context.level)
const hasSelection = (context) => (context.selectionCount ?? 0) > 0
const studyOrSelectedBulk = (context) => context.level === 'study' || (context.level === 'bulk' && hasSelection(context))
const bulkOverDicomWeb = (context) => context.level === 'bulk' && context.ohifDataSource === 'dicom-web'
const modalityList = (context) => context.modalities ?? []
const hasModality = (context, modality) => modalityList(context).includes(modality)

// Filters on the modality list; a bulk group passes them all.
const FILTERS = {
  F1: (c) => modalityList(c).some((modality) => !['SM', 'ECG', 'SR', 'SEG'].includes(modality)),
  F2: (c) => ['CT', 'PT', 'MR'].some((modality) => hasModality(c, modality)),
  F3: (c) => hasModality(c, 'CT') && hasModality(c, 'PT') && !hasModality(c, 'SM'),
  F4: (c) => hasModality(c, 'SM'),
}
const filterHolds = (context, filter) => context.level === 'bulk' || FILTERS[filter](context)

function ruleO(context) {
  if (!isListed(context, 'ohif') || !context.isLocal || !filterHolds(context, 'F1')) {
    return false
  }
  if (option(context, 'EnableOpenInOhifViewer3')) {
    return context.level === 'study' || bulkOverDicomWeb(context)
  }
  return option(context, 'EnableOpenInOhifViewer') && context.level === 'study'
}

const ruleO3 = (key, filter) => (context) =>
  isListed(context, key) &&
  context.isLocal &&
  filterHolds(context, filter) &&
  option(context, 'EnableOpenInOhifViewer3') &&
  (context.level === 'study' || bulkOverDicomWeb(context))

const SEGMENTATION_REFUSED_ALONE = ['SM', 'ECG', 'OT', 'DOC']

function ruleS(context) {
  if (!isListed(context, 'ohif-seg') || !context.isLocal || !option(context, 'EnableOpenInOhifViewer3')) {
    return false
  }
  if (bulkOverDicomWeb(context)) {
    return true
  }
  const list = modalityList(context)
  return context.level === 'study' && !(list.length === 1 && SEGMENTATION_REFUSED_ALONE.includes(list[0]))
}

export function ohifLink(context, mode) {
  const options = context.options ?? {}
  if (context.level === 'bulk') {
    return api.getOhifViewerUrlForDicomWebBulkStudies(mode, context.selectedStudyUids ?? [], options)
  }
  if (context.ohifDataSource === 'dicom-web') {
    return api.getOhifViewerUrlForDicomWeb(mode, context.resourceDicomUid, options)
  }
  return api.getOhifViewerUrlForDicomJson(mode, context.resourceId, options)
}

// Without a study UID (bulk) MedDream gets the selected studies' UIDs, comma-separated.
function medDreamLink(context) {
  const uids = context.level === 'bulk' ? (context.selectedStudyUids ?? []) : [context.resourceDicomUid]
  return api.getMedDreamViewerUrl(uids.join(','), context.options ?? {})
}

const medDreamShown = (c) => c.isLocal && option(c, 'EnableOpenInMedDreamViewer') && atLevel(c, 'study', 'bulk')
const volViewLink = (context, level) => api.getVolViewUrl(level, context.resourceId, context.plugins?.volview?.Version)
const siblingShown =
  (id, ...levels) =>
  (c) =>
    c.isLocal && isSiblingPresent(c.plugins, id) && atLevel(c, ...levels)

// key: [shown, enabled, link, title key]
const VIEWER_BUTTONS = {
  meddream: [medDreamShown, studyOrSelectedBulk, medDreamLink, 'view_in_meddream'],
  'ravelo-viewer': [
    siblingShown('ravelo-viewer', 'study', 'series'),
    () => true,
    (c) => api.getRaveloViewerUrl(c.level, c.resourceId),
    'view_in_ravelo',
  ],
  'tiber-viewer': [
    siblingShown('tiber-viewer', 'study', 'bulk'),
    studyOrSelectedBulk,
    (c) =>
      c.level === 'bulk'
        ? api.getTiberViewerUrlForBulkStudies(c.selectedStudyUids ?? [])
        : api.getTiberViewerUrl('study', c.resourceDicomUid),
    'view_in_tiber',
  ],
  volview: [siblingShown('volview', 'study', 'series'), () => true, (c) => volViewLink(c, c.level), 'view_in_volview'],
  ohif: [
    ruleO,
    (c) => (option(c, 'EnableOpenInOhifViewer3') ? studyOrSelectedBulk(c) : c.level === 'study'),
    (c) => ohifLink(c, 'basic'),
    'view_in_ohif',
  ],
  'ohif-vr': [ruleO3('ohif-vr', 'F2'), studyOrSelectedBulk, (c) => ohifLink(c, 'vr'), 'view_in_ohif_vr'],
  'ohif-tmtv': [ruleO3('ohif-tmtv', 'F3'), studyOrSelectedBulk, (c) => ohifLink(c, 'tmtv'), 'view_in_ohif_tmtv'],
  'ohif-seg': [ruleS, studyOrSelectedBulk, (c) => ohifLink(c, 'seg'), 'view_in_ohif_seg'],
  'ohif-micro': [ruleO3('ohif-micro', 'F4'), studyOrSelectedBulk, (c) => ohifLink(c, 'microscopy'), 'view_in_ohif_microscopy'],
}

// Whether the viewer of a key can be opened at all, whatever the level.
export function isViewerAvailable(context, key) {
  if (SIBLING_VIEWERS.includes(key)) {
    return isSiblingPresent(context.plugins, key)
  }
  if (key.startsWith('ohif')) {
    return isSiblingPresent(context.plugins, key) || option(context, 'EnableOpenInOhifViewer3')
  }
  if (key === 'meddream') {
    return option(context, 'EnableOpenInMedDreamViewer')
  }
  return false
}

export function viewerIcon(context, key) {
  const icons = context.options?.ViewersIcons ?? {}
  if (isListed(context, key) && isViewerAvailable(context, key) && typeof icons[key] === 'string') {
    return icons[key]
  }
  return DEFAULT_VIEWER_ICON
}

// The viewer buttons in the order of ViewersOrdering: { key, titleKey, icon, link, enabled,
// tokenType }. Keys that are not viewers, or listed twice, give one button at most.
export function viewerButtons(context) {
  const buttons = []
  for (const key of new Set(ordering(context))) {
    if (!Object.hasOwn(VIEWER_BUTTONS, key)) {
      continue
    }
    const [shown, enabled, link, titleKey] = VIEWER_BUTTONS[key]
    if (!shown(context)) {
      continue
    }
    const isEnabled = enabled(context) === true
    buttons.push({
      key,
      titleKey,
      icon: viewerIcon(context, key),
      link: isEnabled ? link(context) : undefined,
      enabled: isEnabled && link(context) !== undefined,
      tokenType: key === 'meddream' ? 'meddream-instant-link' : 'viewer-instant-link',
    })
  }
  return buttons
}

// The first viewer of ViewersOrdering that is available, with its link for a study:
// { key, link } or null. context: options, plugins, ohifDataSource, resourceId (the study's
// identifier) and resourceDicomUid (its StudyInstanceUID). The whole-slide viewer opens series
// only, and an "ohif..." key naming no mode has no address: both are passed over.
const STUDY_LINKS = {
  'ravelo-viewer': (c) => api.getRaveloViewerUrl('study', c.resourceId),
  'tiber-viewer': (c) => api.getTiberViewerUrl('study', c.resourceDicomUid),
  volview: (c) => volViewLink(c, 'study'),
  meddream: (c) => medDreamLink(c),
  ...Object.fromEntries(Object.entries(OHIF_MODES).map(([key, mode]) => [key, (c) => ohifLink(c, mode)])),
}

// The choice depends only on the options and the siblings, the same for every row of a list:
// firstAvailableViewerKey picks it once (a key or null), studyViewerLink gives each study its link
// (undefined when the viewer has no address for it).
export function firstAvailableViewerKey(context) {
  return ordering(context).find((key) => isViewerAvailable(context, key) && Object.hasOwn(STUDY_LINKS, key)) ?? null
}

export function studyViewerLink(key, context) {
  return STUDY_LINKS[key]({ ...context, level: 'study' })
}

export function firstAvailableViewer(context) {
  const key = firstAvailableViewerKey(context)
  const link = key === null ? undefined : studyViewerLink(key, context)
  return link === undefined ? null : { key, link }
}

// The title key of a viewer's button ("view_in_..."); undefined for a key that is no viewer.
export const viewerTitleKey = (key) => (Object.hasOwn(VIEWER_BUTTONS, key) ? VIEWER_BUTTONS[key][3] : undefined)
