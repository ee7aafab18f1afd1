import { isDateTag } from '../helpers/dicomTags.js'
import { dicomDateFromDatePicker, fromDicomDate } from '../helpers/dicomDates.js'

// What the modification dialog does, apart from showing it: the actions offered, the tags each
// action edits, the checks that keep the patient/study hierarchy sound, and the request that
// starts the host's job. The dialog holds the state; everything here is plain functions of it.

export const MODES = ['modify-new-uids', 'modify-keep-uids', 'duplicate']

export const UNREMOVABLE_TAGS = new Set([
  'PatientID',
  'PatientBirthDate',
  'PatientSex',
  'PatientName',
  'StudyInstanceUID',
  'StudyDate',
  'StudyTime',
  'AccessionNumber',
  'ReferringPhysicianName',
  'StudyID',
  'SeriesInstanceUID',
  'Modality',
  'ContrastBolusAgent',
  'SeriesNumber',
  'ImageOrientationPatient',
  'SeriesType',
])

export const DICOM_UIDS = new Set(['StudyInstanceUID', 'SeriesInstanceUID', 'SOPInstanceUID'])

const STUDY_LEVEL_ACTIONS = new Set([
  'attach-study-to-existing-patient',
  'modify-patient-tags-in-all-studies',
  'modify-any-tags-in-one-study',
  'anonymize-study',
])

export const UNEXPECTED_ERROR = 'modify.error_modify_unexpected_error_html'

// The rows of the first step: the action, its explanation and its button's title.
export function initialChoices(level, samePatientStudiesCount) {
  const row = (action, text) => ({ action, textKey: `modify.${text}_html`, buttonKey: `modify.${text}_button_title_html` })
  if (level === 'series') {
    return [
      row('attach-series-to-existing-study', 'series_step_0_attach_series_to_existing_study'),
      row('create-new-study-from-series', 'series_step_0_create_new_study'),
      row('modify-series-tags', 'series_step_0_modify_series'),
    ]
  }
  const choices = [row('attach-study-to-existing-patient', 'study_step_0_attach_study_to_existing_patient')]
  if (samePatientStudiesCount > 1) {
    choices.push(row('modify-patient-tags-in-all-studies', 'study_step_0_patient_has_other_studies'))
  }
  if (samePatientStudiesCount >= 1) {
    choices.push(row('modify-any-tags-in-one-study', 'study_step_0_modify_study'))
  }
  return choices
}

// The tags as they were when the dialog opened (the series' tags only at series level).
export function initialTagsOf(level, { patientTags, studyTags, seriesTags }) {
  return { ...(patientTags ?? {}), ...(studyTags ?? {}), ...(level === 'series' ? (seriesTags ?? {}) : {}) }
}

// The working tags an action starts from, in the order of their rows. newUuid() gives a UUID.
export function workingTagsFor(action, { patientTags = {}, studyTags = {}, seriesTags = {} }, newUuid) {
  switch (action) {
    case 'anonymize-study':
    case 'anonymize-series': {
      const patientId = newUuid()
      const tags = { PatientID: patientId, PatientName: `Anonymized ${patientId.substring(0, 8)}`, PatientBirthDate: '', PatientSex: '' }
      if (studyTags.StudyDescription) {
        tags.StudyDescription = studyTags.StudyDescription
      }
      return tags
    }
    case 'attach-study-to-existing-patient':
      return { PatientID: patientTags.PatientID ?? '' }
    case 'modify-any-tags-in-one-study':
      return { ...patientTags, ...studyTags }
    case 'modify-patient-tags-in-all-studies':
      return { ...patientTags }
    case 'attach-series-to-existing-study':
      return { StudyInstanceUID: '' }
    case 'create-new-study-from-series':
      return { PatientID: '', PatientName: '', PatientBirthDate: '', PatientSex: '', StudyDescription: '' }
    case 'modify-series-tags':
      return { ...seriesTags }
    default:
      return {}
  }
}

// The date pickers' values of the date tags among the working tags.
export function datesOf(workingTags) {
  return Object.fromEntries(
    Object.keys(workingTags)
      .filter(isDateTag)
      .map((tag) => [tag, fromDicomDate(workingTags[tag]) ?? null]),
  )
}

// The working tags with the pickers turned back into DICOM dates.
export function resolvedTags(workingTags, dates) {
  return Object.fromEntries(
    Object.entries(workingTags).map(([tag, value]) => [
      tag,
      isDateTag(tag) && tag in dates ? (dicomDateFromDatePicker(dates[tag]) ?? '') : value,
    ]),
  )
}

// Tags whose value differs from the one they had (a tag inserted here had none), not removed.
export function changedTagsOf(tags, initialTags, removedTags) {
  return Object.fromEntries(Object.entries(tags).filter(([tag, value]) => !removedTags.includes(tag) && value !== (initialTags[tag] ?? '')))
}

// The tags that replace: the working tags except those removed. The host refuses a tag that is
// both replaced and removed, and the removal is what the user asked for.
const replacedTagsOf = (tags, removedTags) => Object.fromEntries(Object.entries(tags).filter(([tag]) => !removedTags.includes(tag)))

export const isStudyLevelAction = (action) => STUDY_LEVEL_ACTIONS.has(action)

// undefined: no value is defined (the request then leaves the host's default to apply).
export function keepSourceFor(mode, action, changedTags) {
  if (mode === 'duplicate') {
    return true
  }
  if (mode === 'modify-new-uids') {
    return false
  }
  if (action === 'attach-study-to-existing-patient') {
    return false
  }
  if (action === 'modify-any-tags-in-one-study' || action === 'modify-patient-tags-in-all-studies') {
    return !('PatientID' in changedTags)
  }
  return undefined
}

export function keepListFor(mode, action) {
  if (mode !== 'modify-keep-uids') {
    return []
  }
  if (isStudyLevelAction(action)) {
    return ['StudyInstanceUID', 'SeriesInstanceUID', 'SOPInstanceUID']
  }
  return action === 'modify-series-tags' ? ['SeriesInstanceUID', 'SOPInstanceUID'] : []
}

// Whether the main button of the step "tags" may be pressed. The target of a series move starts
// empty: any typed one may be tried (its own study is refused by the checks).
export function canExecute({ anonymizing, action, tags = {}, changedTags, removedTags }) {
  if (action === 'attach-series-to-existing-study') {
    return (tags.StudyInstanceUID ?? '') !== ''
  }
  return anonymizing || action === 'modify-patient-tags-in-all-studies' || Object.keys(changedTags).length > 0 || removedTags.length > 0
}

// Runs the checks of the action and, when they pass, starts its job. Answers { jobId }, or
// { error } / { warning } with a message key, in which case no job was started. `request` holds
// the operations of the API client used here; `plan` is:
//   level, resourceId, action, mode, tags (resolved working tags), initialTags, removedTags,
//   warningAccepted, studiesLimit (the cap of a study search)
export async function executeModification(plan, request) {
  try {
    return await execute(plan, request)
  } catch (error) {
    console.error('Unable to modify:', error?.message ?? error)
    return { error: UNEXPECTED_ERROR }
  }
}

const PATIENT_IDENTITY = ['PatientName', 'PatientBirthDate', 'PatientSex']

async function execute(plan, request) {
  const { level, resourceId, action, mode, initialTags, removedTags, warningAccepted } = plan
  const tags = { ...plan.tags }
  const changed = changedTagsOf(tags, initialTags, removedTags)
  const keepSource = keepSourceFor(mode, action, changed)
  const keep = keepListFor(mode, action)
  const started = (jobId) => ({ jobId })

  switch (action) {
    case 'attach-study-to-existing-patient': {
      const patient = await request.findPatient(tags.PatientID)
      if (!patient) {
        return { error: 'modify.error_attach_study_to_existing_patient_target_does_not_exist_html' }
      }
      return started(await request.modifyResource('study', resourceId, patient.MainDicomTags, removedTags, keep, keepSource))
    }
    case 'modify-any-tags-in-one-study': {
      if ('PatientID' in changed && (await request.findPatient(changed.PatientID))) {
        return { error: 'modify.error_modify_any_study_tags_patient_exists_html' }
      }
      if (PATIENT_IDENTITY.some((tag) => tag in changed)) {
        const studies = await request.getSamePatientStudies({ PatientID: initialTags.PatientID }, ['PatientID'], plan.studiesLimit)
        if (studies.length > 1) {
          return { error: 'modify.error_modify_any_study_tags_can_not_modify_patient_tags_because_of_other_studies_html' }
        }
      }
      return started(await request.modifyResource('study', resourceId, changed, removedTags, keep, keepSource))
    }
    case 'modify-patient-tags-in-all-studies': {
      if (tags.PatientID !== initialTags.PatientID && (await request.findPatient(tags.PatientID))) {
        return { error: 'modify.error_modify_patient_tags_another_patient_exists_with_same_patient_id_html' }
      }
      const patient = await request.findPatient(initialTags.PatientID)
      if (!patient) {
        return { error: UNEXPECTED_ERROR }
      }
      return started(await request.modifyResource('patient', patient.ID, replacedTagsOf(tags, removedTags), removedTags, keep, keepSource))
    }
    case 'anonymize-study':
    case 'anonymize-series':
      return started(await request.anonymizeResource(level, resourceId, replacedTagsOf(tags, removedTags), removedTags))
    case 'attach-series-to-existing-study': {
      if (tags.StudyInstanceUID === initialTags.StudyInstanceUID) {
        return { error: 'modify.error_attach_series_to_existing_study_target_unchanged_html' }
      }
      const target = await request.findStudy(tags.StudyInstanceUID)
      if (!target) {
        return { error: 'modify.error_attach_series_to_existing_study_target_does_not_exist_html' }
      }
      return started(await request.mergeSeriesInExistingStudy([resourceId], target.ID, false))
    }
    case 'create-new-study-from-series': {
      const patient = await request.findPatient(tags.PatientID)
      if (patient) {
        const existing = patient.MainDicomTags ?? {}
        if (warningAccepted) {
          for (const tag of PATIENT_IDENTITY) tags[tag] = existing[tag] ?? ''
        } else if (PATIENT_IDENTITY.some((tag) => (existing[tag] ?? '') !== tags[tag])) {
          return { warning: 'modify.warning_create_new_study_from_series_html' }
        }
      }
      tags.StudyInstanceUID = await request.generateUid('study')
      const replaced = replacedTagsOf(tags, removedTags)
      return started(
        await request.modifyResource('series', resourceId, replaced, removedTags, ['SeriesInstanceUID', 'SOPInstanceUID'], false),
      )
    }
    case 'modify-series-tags':
      return started(await request.modifyResource('series', resourceId, changed, removedTags, keep, keepSource))
    default:
      return { error: UNEXPECTED_ERROR }
  }
}

// The tag and value the study list filters on to show what a finished job produced.
export async function resourceToShow(job, request) {
  const content = job?.Content ?? {}
  if (job?.Type === 'MergeStudy' && content.TargetStudy) {
    const study = await request.getStudy(content.TargetStudy)
    return { key: 'StudyInstanceUID', value: study.MainDicomTags.StudyInstanceUID, studyIds: [study.ID] }
  }
  if (job?.Type === 'ResourceModification' && content.ID) {
    if (content.Type === 'Patient') {
      const patient = await request.getPatient(content.ID)
      return { key: 'PatientID', value: patient.MainDicomTags.PatientID, studyIds: patient.Studies ?? [] }
    }
    if (content.Type === 'Study') {
      const study = await request.getStudy(content.ID)
      return { key: 'StudyInstanceUID', value: study.MainDicomTags.StudyInstanceUID, studyIds: [study.ID] }
    }
    if (content.Type === 'Series') {
      const study = await request.getSeriesParentStudy(content.ID)
      return { key: 'StudyInstanceUID', value: study.MainDicomTags.StudyInstanceUID, studyIds: [study.ID] }
    }
  }
  return null
}
