import * as api from '../api/index.js'
import { SourceType } from '../store/sourceType.js'
import { sendTargetKinds } from './permissions.js'

// Sending to other nodes and retrieving from remote ones: what is sent, the operation and the
// job name under which the jobs list shows it. The context is the one of permissions.js, plus
// resourceId, selectedStudies (study records), the resource's tags and, for a retrieve,
// sourceType, remoteSource and ownAet (the host's "DicomAet").

const capitalised = (level) => level.charAt(0).toUpperCase() + level.slice(1)

// The identifiers that a send concerns: the selected studies, or the one resource.
export function resourceSet(context) {
  return context.level === 'bulk' ? (context.selectedStudies ?? []).map((study) => study.ID) : [context.resourceId]
}

// What the peer accelerator transfers: {"Level", "ID"} records.
export function transferResourceSet(context) {
  if (context.level === 'bulk') {
    return resourceSet(context).map((id) => ({ Level: 'Study', ID: id }))
  }
  return [{ Level: capitalised(context.level), ID: context.resourceId }]
}

const SEND_MENUS = {
  peer: {
    titleKey: 'send_to.morvane_peer',
    targets: (c) => c.peers,
    send: (c, target) => api.sendToMorvanePeer(resourceSet(c), target),
    jobName: (target) => `Send to Peer (${target})`,
  },
  'peer-accelerator': {
    titleKey: 'send_to.peer-accelerator',
    targets: (c) => c.peers,
    send: (c, target) => api.sendToMorvanePeerWithPeerAccelerator(transferResourceSet(c), target),
    jobName: (target) => `Transfer to Peer (${target})`,
  },
  'dicom-web': {
    titleKey: 'send_to.dicom_web',
    targets: (c) => c.dicomWebServers,
    send: (c, target) => api.sendToDicomWebServer(resourceSet(c), target),
    jobName: (target) => `Send to DicomWeb (${target})`,
  },
  dicom: {
    titleKey: 'send_to.dicom',
    targets: (c) => c.dicomModalities,
    send: (c, target) => api.sendToDicomModality(resourceSet(c), target),
    jobName: (target) => `Send to DICOM (${target})`,
  },
}

// The sub-menus of the send-to drop-down: { kind, titleKey, targets }.
export function sendMenus(context) {
  return sendTargetKinds(context).map((kind) => ({
    kind,
    titleKey: SEND_MENUS[kind].titleKey,
    targets: [...SEND_MENUS[kind].targets(context)],
  }))
}

// Starts the send and answers the job to follow: { jobId, name }. Rejects when the host refuses.
export async function startSend(context, kind, target) {
  const menu = SEND_MENUS[kind]
  if (!menu) {
    throw new Error(`unknown send target kind "${kind}"`)
  }
  const jobId = await menu.send(context, target)
  return { jobId, name: menu.jobName(target) }
}

const studyUid = (study) => study?.MainDicomTags?.StudyInstanceUID

// The instance details hand over the tags as the host's records ({ Name, Type, Value }); a plain
// value is read as well.
function sopInstanceUidOf(context) {
  const entry = context.instanceTags?.['0008,0018']
  return entry !== null && typeof entry === 'object' ? entry.Value : entry
}
const patientId = (study) => study?.PatientMainDicomTags?.PatientID ?? study?.MainDicomTags?.PatientID

function dicomRetrieve(context) {
  const source = context.remoteSource
  if (context.level === 'bulk') {
    const studies = context.selectedStudies ?? []
    const resources = studies.map((study) => ({ StudyInstanceUID: studyUid(study), PatientID: patientId(study) }))
    return {
      name: `Retrieve ${studies.length} studies from (${source})`,
      start: () => api.remoteDicomRetrieveResources('Study', source, resources, context.ownAet),
    }
  }
  const resource = {
    StudyInstanceUID: context.studyMainDicomTags?.StudyInstanceUID,
    PatientID: context.patientMainDicomTags?.PatientID,
  }
  if (context.level === 'series' || context.level === 'instance') {
    resource.SeriesInstanceUID = context.seriesMainDicomTags?.SeriesInstanceUID
  }
  if (context.level === 'instance') {
    resource.SOPInstanceUID = sopInstanceUidOf(context)
  }
  return {
    name: `Retrieve ${context.level} from (${source})`,
    start: () => api.remoteDicomRetrieveResource(capitalised(context.level), source, resource, context.ownAet),
  }
}

// A remote instance's row identifier is its SOPInstanceUID; its tags are not loaded from a
// DICOMweb server, so that identifier stands in for them.
function dicomWebRetrieve(context) {
  const source = context.remoteSource
  let resources
  if (context.level === 'bulk') {
    resources = (context.selectedStudies ?? []).map((study) => ({ Study: studyUid(study) }))
  } else {
    const resource = { Study: context.studyMainDicomTags?.StudyInstanceUID }
    if (context.level === 'series' || context.level === 'instance') {
      resource.Series = context.seriesMainDicomTags?.SeriesInstanceUID
    }
    if (context.level === 'instance') {
      resource.Instance = sopInstanceUidOf(context) ?? context.resourceId
    }
    resources = [resource]
  }
  const level = context.level === 'bulk' ? 'study' : context.level
  return { name: `Retrieve ${level} from (${source})`, start: () => api.wadoRsRetrieve(source, resources) }
}

// Starts the retrieve of the group's resources into the host and answers { jobId, name }.
export async function startRetrieve(context) {
  const plan = context.sourceType === SourceType.REMOTE_DICOM_WEB ? dicomWebRetrieve(context) : dicomRetrieve(context)
  const jobId = await plan.start()
  return { jobId, name: plan.name }
}
