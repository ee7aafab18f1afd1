import { getData, httpClient, TEXT_BODY } from './httpClient.js'
import { hostPath, withQuery } from './addressBuilding.js'
import { CancellationSlot, cancelSlot, runInSlot } from './cancellation.js'

// Searching and browsing the host's own archive.

// Expanded study records matching `query`, at most `limit` (the option MaxStudiesDisplayed),
// each with the tags of `requestedTags` (the study list's requested tags). Cancellable: a later
// search aborts this one, whose promise then rejects with a cancellation (see
// isCancelledRequest).
export function findStudies(query, labels, constraint, { limit, requestedTags = [] } = {}) {
  const body = {
    Level: 'Study',
    Limit: limit,
    Query: query,
    RequestedTags: requestedTags,
    Expand: true,
  }
  if (labels && labels.length > 0) {
    body.Labels = labels
    body.LabelsConstraint = constraint
  }
  return runInSlot(CancellationSlot.LocalSearch, async (signal) => {
    return (await httpClient.post(hostPath`tools/find`, body, { signal })).data
  })
}

export function cancelFindStudies() {
  cancelSlot(CancellationSlot.LocalSearch)
}

// Identifiers of the local studies whose tags equal those of `tags` named in `keys`, at most
// `limit` (the option MaxStudiesDisplayed).
export async function getSamePatientStudies(tags, keys, limit) {
  if (!tags || !keys || keys.length === 0) {
    console.error("Unable to getSamePatientStudies if 'tags' is not defined or empty")
    return []
  }
  const query = {}
  for (const key of keys) {
    if (tags[key] !== undefined) {
      query[key] = tags[key]
    }
  }
  const body = { Level: 'Study', Limit: limit, Query: query, Expand: false }
  return (await httpClient.post(hostPath`tools/find`, body)).data
}

export const getLastChangeId = async () => (await getData(withQuery(hostPath`changes`, { last: true }))).Last

export const getChanges = async (since, limit) => (await getData(withQuery(hostPath`changes`, { since, limit }))).Changes

async function lookup(value) {
  return (await httpClient.post(hostPath`tools/lookup`, String(value), TEXT_BODY)).data ?? []
}

// The one record that a lookup finds, or undefined when it finds none or several.
async function lookUpSingle(value, fetchRecord) {
  const matches = await lookup(value)
  return matches.length === 1 ? fetchRecord(matches[0].ID) : undefined
}

export const findPatient = async (patientId) => lookUpSingle(patientId, getPatient)
export const findStudy = async (studyInstanceUid) => lookUpSingle(studyInstanceUid, getStudy)

export async function studyExists(studyInstanceUid) {
  return (await lookup(studyInstanceUid)).length > 0
}

export const getPatient = async (id) => getData(hostPath`patients/${id}`)

// The study with the tags of `requestedTags` (the study list's requested tags, for a record the
// list shows); the key is sent even when there are none.
export const getStudy = async (id, requestedTags = []) =>
  getData(withQuery(hostPath`studies/${id}`, { requestedTags: requestedTags.join(';') }))

export const getStudySeries = async (id) => getData(hostPath`studies/${id}/series`)
export const getSeriesInstances = async (id) => getData(hostPath`series/${id}/instances`)
export const getStudyInstances = async (id) => getData(hostPath`studies/${id}/instances`)

export async function getStudyInstancesExpanded(id, tags) {
  const requestedTags = tags && tags.length > 0 ? tags.join(';') : undefined
  return getData(withQuery(hostPath`studies/${id}/instances`, { expanded: true, requestedTags }))
}

export const getSeriesParentStudy = async (id) => getData(hostPath`series/${id}/study`)
export const getInstanceParentStudy = async (id) => getData(hostPath`instances/${id}/study`)

const STUDY_OF_LEVEL = {
  study: getStudy,
  series: getSeriesParentStudy,
  instance: getInstanceParentStudy,
}

// The study that holds the resource; undefined for a level other than study, series, instance.
export async function getResourceStudy(id, level) {
  const fetchStudy = Object.hasOwn(STUDY_OF_LEVEL, level) ? STUDY_OF_LEVEL[level] : undefined
  if (!fetchStudy) {
    console.error('unsupported level for getResourceStudyId', level)
    return undefined
  }
  return fetchStudy(id)
}

export const getInstanceTags = async (id) => getData(hostPath`instances/${id}/tags`)
export const getSimplifiedInstanceTags = async (id) => getData(withQuery(hostPath`instances/${id}/tags`, { simplify: true }))
export const getInstanceHeader = async (id) => getData(hostPath`instances/${id}/header`)
