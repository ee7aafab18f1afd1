import { httpClient } from './httpClient.js'
import { hostPath, path } from './addressBuilding.js'
import { hostApiBase } from './hostAddress.js'
import { pluralizeResourceLevel } from './resourceLevels.js'

// Sending, deleting and changing resources. Operations that start a host job answer its "ID",
// which callers follow with getJobStatus.

const jobId = (answer) => answer.data.ID

const levelPath = (level, id) => hostApiBase() + pluralizeResourceLevel(level) + '/' + path`${id}`

export async function sendToDicomWebServer(ids, server) {
  return jobId(await httpClient.post(hostPath`dicom-web/servers/${server}/stow`, { Resources: ids, Synchronous: false }))
}

export async function sendToMorvanePeer(ids, peer) {
  return jobId(await httpClient.post(hostPath`peers/${peer}/store`, { Resources: ids, Synchronous: false }))
}

// resources: list of {"Level", "ID"}.
export async function sendToMorvanePeerWithPeerAccelerator(resources, peer) {
  const body = { Resources: resources, Compression: 'gzip', Peer: peer, Synchronous: false }
  return jobId(await httpClient.post(hostPath`peer-accelerator/send`, body))
}

export async function sendToDicomModality(ids, modality) {
  return jobId(await httpClient.post(hostPath`modalities/${modality}/store`, { Resources: ids, Synchronous: false }))
}

export const getJobStatus = async (id) => (await httpClient.get(hostPath`jobs/${id}`)).data

export async function deleteResource(level, id) {
  await httpClient.delete(levelPath(level, id))
}

export async function deleteResources(ids) {
  await httpClient.post(hostPath`tools/bulk-delete`, { Resources: ids })
}

export async function anonymizeResource(resourceLevel, morvaneId, replaceTags, removeTags) {
  const body = {
    Replace: replaceTags ?? {},
    Remove: removeTags ?? [],
    KeepSource: true,
    Force: true,
    Synchronous: false,
  }
  return jobId(await httpClient.post(`${levelPath(resourceLevel, morvaneId)}/anonymize`, body))
}

export async function modifyResource(resourceLevel, morvaneId, replaceTags, removeTags, keepTags, keepSource) {
  const body = {
    Replace: replaceTags ?? {},
    Remove: removeTags ?? [],
    Keep: keepTags ?? [],
    KeepSource: keepSource,
    KeepLabels: true,
    Force: true,
    Synchronous: false,
  }
  return jobId(await httpClient.post(`${levelPath(resourceLevel, morvaneId)}/modify`, body))
}

export async function mergeSeriesInExistingStudy(seriesIds, targetStudyId, keepSource) {
  const body = { Resources: seriesIds, KeepSource: keepSource, Synchronous: false }
  return jobId(await httpClient.post(hostPath`studies/${targetStudyId}/merge`, body))
}

// A DICOM file or a ZIP archive of them, as bytes (ArrayBuffer, typed array or Blob). Answers one
// stored-instance record, or a list of them for an archive.
export async function uploadFile(bytes) {
  const answer = await httpClient.post(hostPath`instances`, bytes, {
    headers: { 'Content-Type': 'application/octet-stream' },
  })
  return answer.data
}

// content: a data URL (for instance "data:application/pdf;base64,...").
export async function createDicom(parent, content, tags) {
  return (await httpClient.post(hostPath`tools/create-dicom`, { Parent: parent, Tags: tags, Content: content })).data
}
