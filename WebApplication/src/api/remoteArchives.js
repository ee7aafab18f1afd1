import { httpClient, describeRequestError } from './httpClient.js'
import { hostPath, withQuery, encodePathSegment } from './addressBuilding.js'
import { CancellationSlot, cancelSlot, runInSlot } from './cancellation.js'

// Remote DICOM modalities and DICOMweb servers, reached through the host.

// A failure (a cancellation included) is logged and gives an empty list, except for callers that
// ask for it (`throwOnFailure`): the study list, which must not show a failed query as "nothing
// found".
async function queryOrNothing(slot, start, { throwOnFailure = false } = {}) {
  try {
    return await runInSlot(slot, start)
  } catch (error) {
    console.error('Error during query:', describeRequestError(error))
    if (throwOnFailure) {
      throw error
    }
    return []
  }
}

// Answers of a C-FIND at `level` ("Study", "Series", "Instance"), each a map of tag name to value.
// When cancellable, a later cancellable query aborts this one.
export function remoteDicomFind(level, modality, query, cancellable, failure) {
  return queryOrNothing(
    cancellable ? CancellationSlot.RemoteDicom : null,
    async (signal) => {
      const created = await httpClient.post(hostPath`modalities/${modality}/query`, { Level: level, Query: query }, { signal })
      const answers = withQuery(hostPath`queries/${created.data.ID}/answers`, { expand: true, simplify: true })
      return (await httpClient.get(answers, { signal })).data
    },
    failure,
  )
}

export function cancelRemoteDicomFind() {
  cancelSlot(CancellationSlot.RemoteDicom)
}

// The QIDO-RS address of a level and the query members that remain arguments: the UIDs that
// name the parent resources move into the address.
function qidoAddress(level, query) {
  const { StudyInstanceUID: study, SeriesInstanceUID: series, ...rest } = query
  switch (level) {
    case 'Series':
      return { uri: `/studies/${encodePathSegment(study)}/series`, remaining: { ...rest, SeriesInstanceUID: series } }
    case 'Instance':
      return { uri: `/studies/${encodePathSegment(study)}/series/${encodePathSegment(series)}/instances`, remaining: rest }
    default:
      return { uri: '/studies', remaining: { ...query } }
  }
}

function withoutUndefined(members) {
  return Object.fromEntries(Object.entries(members).filter(([, value]) => value !== undefined))
}

// Each answer member carries "Name" and "Value"; members without a value are left out.
function simplifyQidoAnswer(item) {
  const result = {}
  for (const member of Object.values(item ?? {})) {
    if (member && member.Value !== undefined && member.Value !== null) {
      result[member.Name] = member.Value
    }
  }
  return result
}

// Answers of a QIDO-RS query at `level` on a DICOMweb server, each a map of tag name to value;
// at most `limit` of them (the option MaxStudiesDisplayed).
export function qidoRs(level, server, query, cancellable, limit, failure) {
  return queryOrNothing(
    cancellable ? CancellationSlot.DicomWeb : null,
    async (signal) => {
      const { uri, remaining } = qidoAddress(level, query ?? {})
      const body = {
        Uri: uri,
        Arguments: { ...withoutUndefined(remaining), limit: String(limit), fuzzymatching: 'true' },
      }
      const answer = await httpClient.post(hostPath`dicom-web/servers/${server}/qido`, body, { signal })
      return (answer.data ?? []).map(simplifyQidoAnswer)
    },
    failure,
  )
}

export function cancelQidoRs() {
  cancelSlot(CancellationSlot.DicomWeb)
}

// Resolves when the modality answers the C-Echo, rejects otherwise.
export async function remoteModalityEcho(modality) {
  await httpClient.post(hostPath`modalities/${modality}/echo`, {})
  return true
}

const jobId = (answer) => answer.data.ID

export async function remoteDicomRetrieveResources(level, modality, resources, targetAet) {
  const body = { Level: level, Resources: resources, TargetAet: targetAet, Synchronous: false }
  return jobId(await httpClient.post(hostPath`modalities/${modality}/move`, body))
}

export const remoteDicomRetrieveResource = (level, modality, resource, targetAet) =>
  remoteDicomRetrieveResources(level, modality, [resource], targetAet)

export async function wadoRsRetrieve(server, resources) {
  const body = { Resources: resources, Asynchronous: true }
  return jobId(await httpClient.post(hostPath`dicom-web/servers/${server}/retrieve`, body))
}
