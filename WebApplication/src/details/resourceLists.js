import * as api from '../api/index.js'
import { SourceType } from '../store/sourceType.js'

// The series of a study and the instances of a series, from the local archive or from a remote
// source. Every loader answers a list: a failed or malformed answer gives an empty one, so a row
// never shows an object where it expects records.

const asList = (answer) => (Array.isArray(answer) ? answer : [])

// An integer read from a DICOM text ("  7" is 7); missing or unreadable values sort last.
function integerOf(value) {
  const number = Number.parseInt(String(value ?? '').trim(), 10)
  return Number.isNaN(number) ? Number.POSITIVE_INFINITY : number
}

const sortedBy = (records, keyOf) =>
  [...records].sort((a, b) => {
    const left = keyOf(a)
    const right = keyOf(b)
    return left === right ? 0 : left < right ? -1 : 1
  })

export const sortSeries = (series) => sortedBy(series, (record) => integerOf(record.MainDicomTags?.SeriesNumber))
export const sortLocalInstances = (instances) => sortedBy(instances, (record) => integerOf(record.IndexInSeries))

const recordsFromAnswers = (answers, uidTag) =>
  asList(answers)
    .filter((answer) => answer && typeof answer === 'object')
    .map((answer) => ({ ID: answer[uidTag], MainDicomTags: answer }))

export function instancesCountOf(series) {
  return Array.isArray(series.Instances) ? series.Instances.length : (series.MainDicomTags?.NumberOfSeriesRelatedInstances ?? '')
}

async function localOrNothing(what, load) {
  try {
    return asList(await load())
  } catch (error) {
    console.error(`Unable to load the ${what}:`, api.describeRequestError(error))
    return []
  }
}

// `source`: { sourceType, remoteSource, limit }, limit capping a DICOMweb query's answers. The
// study's tags name it on remote sources.
export async function loadSeries(source, studyId, studyTags, patientTags) {
  const study = { StudyInstanceUID: studyTags?.StudyInstanceUID ?? '' }
  const asked = { NumberOfSeriesRelatedInstances: '', Modality: '', SeriesDescription: '', SeriesNumber: '' }
  switch (source.sourceType) {
    case SourceType.REMOTE_DICOM: {
      const query = { ...study, PatientID: patientTags?.PatientID ?? '', ...asked }
      return sortSeries(recordsFromAnswers(await api.remoteDicomFind('Series', source.remoteSource, query, false), 'SeriesInstanceUID'))
    }
    case SourceType.REMOTE_DICOM_WEB:
      return sortSeries(
        recordsFromAnswers(
          await api.qidoRs('Series', source.remoteSource, { ...study, ...asked }, false, source.limit),
          'SeriesInstanceUID',
        ),
      )
    default:
      return sortSeries(await localOrNothing('series of a study', () => api.getStudySeries(studyId)))
  }
}

export async function loadInstances(source, seriesId, seriesTags, studyTags, patientTags) {
  const parents = { StudyInstanceUID: studyTags?.StudyInstanceUID ?? '', SeriesInstanceUID: seriesTags?.SeriesInstanceUID ?? '' }
  const asked = { SOPInstanceUID: '', InstanceNumber: '', NumberOfFrames: '' }
  switch (source.sourceType) {
    case SourceType.REMOTE_DICOM: {
      const query = {
        StudyInstanceUID: parents.StudyInstanceUID,
        PatientID: patientTags?.PatientID ?? '',
        SeriesInstanceUID: parents.SeriesInstanceUID,
        ...asked,
      }
      return recordsFromAnswers(await api.remoteDicomFind('Instance', source.remoteSource, query, false), 'SOPInstanceUID')
    }
    case SourceType.REMOTE_DICOM_WEB:
      return recordsFromAnswers(
        await api.qidoRs('Instance', source.remoteSource, { ...parents, ...asked }, false, source.limit),
        'SOPInstanceUID',
      )
    default:
      return sortLocalInstances(await localOrNothing('instances of a series', () => api.getSeriesInstances(seriesId)))
  }
}

// The file-meta header and the tag tree of an instance. A local instance whose requests fail
// shows nothing; a remote DICOM instance only knows its UID; a DICOMweb instance shows no tags.
export async function loadInstanceTags(source, instanceId) {
  switch (source.sourceType) {
    case SourceType.REMOTE_DICOM:
      return { header: {}, tags: { '0008,0018': { Name: 'SOPInstanceUID', Type: 'String', Value: instanceId } } }
    case SourceType.REMOTE_DICOM_WEB:
      return { header: {}, tags: {} }
    default:
      try {
        const [tags, header] = await Promise.all([api.getInstanceTags(instanceId), api.getInstanceHeader(instanceId)])
        return { header: header ?? {}, tags: tags ?? {} }
      } catch (error) {
        console.error('Unable to load the tags of an instance:', api.describeRequestError(error))
        return { header: {}, tags: {} }
      }
  }
}
