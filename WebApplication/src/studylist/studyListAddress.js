import { SourceType } from '../store/sourceType.js'
import { isDateFilter, isLongEnough, isTagName } from './filterSchema.js'

// The page address of the list is a router location built from a query object: the router
// encodes each value, so a value holding "&", "=" or a double quote stays one member's value.

const SOURCE_NAMES = Object.freeze({
  [SourceType.REMOTE_DICOM]: 'dicom',
  [SourceType.REMOTE_DICOM_WEB]: 'dicom-web',
})

// The list's location for a source, the applied tag filters (tag to value) and the label filter.
// Members, in order: the source, the two dates, the modalities, the other tags that are long
// enough, the labels. Without any member the location is the root route.
export function studyListLocation({ sourceType, remoteSource, filters, labels }, settings) {
  const query = {}
  if (SOURCE_NAMES[sourceType] && remoteSource) {
    query['source-type'] = SOURCE_NAMES[sourceType]
    query['remote-source'] = remoteSource
  }
  const tags = Object.entries(filters ?? {}).filter(([tag, value]) => isTagName(tag) && isLongEnough(tag, value, settings))
  for (const [tag, value] of tags) {
    if (isDateFilter(tag)) {
      query[tag] = value
    }
  }
  if (tags.some(([tag]) => tag === 'ModalitiesInStudy')) {
    query.ModalitiesInStudy = filters.ModalitiesInStudy
  }
  for (const [tag, value] of tags) {
    if (!isDateFilter(tag) && tag !== 'ModalitiesInStudy') {
      query[tag] = value
    }
  }
  if (labels && labels.length > 0) {
    query.labels = labels.join(',')
  }
  return Object.keys(query).length === 0 ? { path: '/' } : { path: '/filtered-studies', query }
}

// A member given twice reads as its first value; a member without value as "".
function firstValue(value) {
  const first = Array.isArray(value) ? value[0] : value
  return first === null || first === undefined ? '' : String(first)
}

function sourceOf(query) {
  const sourceType = firstValue(query['source-type']).toLowerCase()
  const remoteSource = firstValue(query['remote-source'])
  if (remoteSource !== '' && sourceType === 'dicom') {
    return { sourceType: SourceType.REMOTE_DICOM, remoteSource }
  }
  if (remoteSource !== '' && sourceType === 'dicom-web') {
    return { sourceType: SourceType.REMOTE_DICOM_WEB, remoteSource }
  }
  return { sourceType: SourceType.LOCAL_MORVANE, remoteSource: null }
}

// What a list address asks for: the source, the tag filters (every member whose name starts with
// an upper-case letter) and the labels. Other lower-case members ("expand", "forceRefresh") are
// not filters.
export function readStudyListAddress(query) {
  const members = query ?? {}
  const filters = {}
  for (const [name, value] of Object.entries(members)) {
    if (isTagName(name)) {
      filters[name] = firstValue(value)
    }
  }
  const labelText = firstValue(members.labels)
  const labels = labelText === '' ? [] : labelText.split(',').filter((label) => label !== '')
  return { ...sourceOf(members), filters, labels }
}

// The values of "expand" that unfold every listed study; the deeper ones also unfold series and
// instances.
const EXPAND_LEVELS = new Set(['', 'study', 'series', 'instance'])

export function expandLevel(query) {
  if (!query || !Object.hasOwn(query, 'expand')) {
    return null
  }
  const value = firstValue(query.expand)
  return EXPAND_LEVELS.has(value) ? value || 'study' : null
}
