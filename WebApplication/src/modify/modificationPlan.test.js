import { describe, expect, it } from 'vitest'
import * as api from '../api/index.js'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import {
  canExecute,
  changedTagsOf,
  datesOf,
  executeModification,
  initialChoices,
  resolvedTags,
  workingTagsFor,
} from './modificationPlan.js'

const page = pageWithServer()

// A small archive behind the recording server: patient "P1" (two studies), patient "P2", study
// "1.2.3" of P1. Lookups answer by the value posted.
const PATIENTS = {
  P1: { ID: 'pat1', MainDicomTags: { PatientID: 'P1', PatientName: 'DOE^JOHN', PatientBirthDate: '19700101', PatientSex: 'M' } },
  P2: { ID: 'pat2', MainDicomTags: { PatientID: 'P2', PatientName: 'ROE^JANE', PatientBirthDate: '19800202', PatientSex: 'F' } },
}
const STUDIES = {
  '1.2.3': { ID: 'st1', MainDicomTags: { StudyInstanceUID: '1.2.3' } },
  '1.2.9': { ID: 'st9', MainDicomTags: { StudyInstanceUID: '1.2.9' } },
}

function archive({ studiesOfP1 = 2 } = {}) {
  return (request) => {
    if (request.path === '/tools/lookup') {
      const patient = PATIENTS[request.body]
      const study = STUDIES[request.body]
      return { json: patient ? [{ ID: patient.ID, Type: 'Patient' }] : study ? [{ ID: study.ID, Type: 'Study' }] : [] }
    }
    if (request.path.startsWith('/patients/') && request.method === 'GET') {
      return { json: Object.values(PATIENTS).find((patient) => request.path.endsWith(patient.ID)) }
    }
    if (request.path.startsWith('/studies/') && request.method === 'GET') {
      return { json: Object.values(STUDIES).find((study) => request.path.startsWith(`/studies/${study.ID}`)) }
    }
    if (request.path === '/tools/find') {
      return { json: request.json().Query.PatientID === 'P1' ? Array.from({ length: studiesOfP1 }, (_, i) => `s${i}`) : [] }
    }
    if (request.path === '/tools/generate-uid') {
      return { json: '9.9.9' }
    }
    return { json: { ID: 'job-1' } }
  }
}

const STUDY_TAGS = { StudyInstanceUID: '1.2.3', StudyDescription: 'Chest', StudyDate: '20240105' }
const PATIENT_TAGS = PATIENTS.P1.MainDicomTags
const SERIES_TAGS = { SeriesInstanceUID: '1.2.3.4', SeriesDescription: 'AX', Modality: 'CT' }

function plan(action, mode, edits = {}, extra = {}) {
  const level = ['attach-series-to-existing-study', 'create-new-study-from-series', 'modify-series-tags', 'anonymize-series'].includes(
    action,
  )
    ? 'series'
    : 'study'
  const initialTags = { ...PATIENT_TAGS, ...STUDY_TAGS, ...(level === 'series' ? SERIES_TAGS : {}) }
  const working = workingTagsFor(
    action,
    { patientTags: PATIENT_TAGS, studyTags: STUDY_TAGS, seriesTags: SERIES_TAGS },
    () => 'abcdef12-3456-4789-8abc-def012345678',
  )
  return {
    level,
    resourceId: level === 'series' ? 'se1' : 'st1',
    action,
    mode,
    tags: { ...working, ...edits },
    initialTags,
    removedTags: [],
    warningAccepted: false,
    studiesLimit: 100,
    ...extra,
  }
}

// The request that starts the job: [method, path, body].
const jobRequest = () => {
  const last = page.server.requests.at(-1)
  return [last.method, last.path, last.json()]
}
const MODIFY_FLAGS = { KeepLabels: true, Force: true, Synchronous: false }

describe('starting a modification', () => {
  // [case, plan, path, body of the job request]
  const CASES = [
    [
      'attach a study to another patient, new UIDs',
      plan('attach-study-to-existing-patient', 'modify-new-uids', { PatientID: 'P2' }),
      '/studies/st1/modify',
      { Replace: PATIENTS.P2.MainDicomTags, Remove: [], Keep: [], KeepSource: false, ...MODIFY_FLAGS },
    ],
    [
      'attach a study to another patient, keeping UIDs',
      plan('attach-study-to-existing-patient', 'modify-keep-uids', { PatientID: 'P2' }),
      '/studies/st1/modify',
      {
        Replace: PATIENTS.P2.MainDicomTags,
        Remove: [],
        Keep: ['StudyInstanceUID', 'SeriesInstanceUID', 'SOPInstanceUID'],
        KeepSource: false,
        ...MODIFY_FLAGS,
      },
    ],
    [
      'study tags of one study, keeping UIDs, same PatientID: the source is kept',
      plan('modify-any-tags-in-one-study', 'modify-keep-uids', { StudyDescription: 'Abdomen' }),
      '/studies/st1/modify',
      {
        Replace: { StudyDescription: 'Abdomen' },
        Remove: [],
        Keep: ['StudyInstanceUID', 'SeriesInstanceUID', 'SOPInstanceUID'],
        KeepSource: true,
        ...MODIFY_FLAGS,
      },
    ],
    [
      'study tags of one study, keeping UIDs, new PatientID: the source goes',
      plan('modify-any-tags-in-one-study', 'modify-keep-uids', { PatientID: 'P7' }),
      '/studies/st1/modify',
      {
        Replace: { PatientID: 'P7' },
        Remove: [],
        Keep: ['StudyInstanceUID', 'SeriesInstanceUID', 'SOPInstanceUID'],
        KeepSource: false,
        ...MODIFY_FLAGS,
      },
    ],
    [
      'duplicate a study',
      plan('modify-any-tags-in-one-study', 'duplicate', { StudyDescription: 'Copy' }, { removedTags: ['StudyDate'] }),
      '/studies/st1/modify',
      { Replace: { StudyDescription: 'Copy' }, Remove: ['StudyDate'], Keep: [], KeepSource: true, ...MODIFY_FLAGS },
    ],
    [
      'patient tags in all studies: patient level, every working tag',
      plan('modify-patient-tags-in-all-studies', 'modify-new-uids', { PatientName: 'DOE^J' }),
      '/patients/pat1/modify',
      { Replace: { ...PATIENT_TAGS, PatientName: 'DOE^J' }, Remove: [], Keep: [], KeepSource: false, ...MODIFY_FLAGS },
    ],
    [
      'anonymize a study',
      plan('anonymize-study', 'modify-new-uids'),
      '/studies/st1/anonymize',
      {
        Replace: {
          PatientID: 'abcdef12-3456-4789-8abc-def012345678',
          PatientName: 'Anonymized abcdef12',
          PatientBirthDate: '',
          PatientSex: '',
          StudyDescription: 'Chest',
        },
        Remove: [],
        KeepSource: true,
        Force: true,
        Synchronous: false,
      },
    ],
    [
      'anonymize a study, its description removed: removed, not replaced',
      plan('anonymize-study', 'modify-new-uids', {}, { removedTags: ['StudyDescription'] }),
      '/studies/st1/anonymize',
      {
        Replace: {
          PatientID: 'abcdef12-3456-4789-8abc-def012345678',
          PatientName: 'Anonymized abcdef12',
          PatientBirthDate: '',
          PatientSex: '',
        },
        Remove: ['StudyDescription'],
        KeepSource: true,
        Force: true,
        Synchronous: false,
      },
    ],
    [
      'patient tags in all studies, one removed: removed, not replaced',
      plan('modify-patient-tags-in-all-studies', 'modify-new-uids', { OtherPatientIDs: 'OLD-7' }, { removedTags: ['OtherPatientIDs'] }),
      '/patients/pat1/modify',
      { Replace: PATIENT_TAGS, Remove: ['OtherPatientIDs'], Keep: [], KeepSource: false, ...MODIFY_FLAGS },
    ],
    [
      'anonymize a series',
      plan('anonymize-series', 'duplicate'),
      '/series/se1/anonymize',
      {
        Replace: {
          PatientID: 'abcdef12-3456-4789-8abc-def012345678',
          PatientName: 'Anonymized abcdef12',
          PatientBirthDate: '',
          PatientSex: '',
          StudyDescription: 'Chest',
        },
        Remove: [],
        KeepSource: true,
        Force: true,
        Synchronous: false,
      },
    ],
    [
      'move a series to another study',
      plan('attach-series-to-existing-study', 'modify-keep-uids', { StudyInstanceUID: '1.2.9' }),
      '/studies/st9/merge',
      { Resources: ['se1'], KeepSource: false, Synchronous: false },
    ],
    [
      'split a series into a new study of a new patient',
      plan('create-new-study-from-series', 'duplicate', { PatientID: 'P9', PatientName: 'NEW^ONE' }),
      '/series/se1/modify',
      {
        Replace: {
          PatientID: 'P9',
          PatientName: 'NEW^ONE',
          PatientBirthDate: '',
          PatientSex: '',
          StudyDescription: '',
          StudyInstanceUID: '9.9.9',
        },
        Remove: [],
        Keep: ['SeriesInstanceUID', 'SOPInstanceUID'],
        KeepSource: false,
        ...MODIFY_FLAGS,
      },
    ],
    [
      'split a series, the description removed: removed, not replaced',
      plan('create-new-study-from-series', 'modify-new-uids', { PatientID: 'P9' }, { removedTags: ['StudyDescription'] }),
      '/series/se1/modify',
      {
        Replace: { PatientID: 'P9', PatientName: '', PatientBirthDate: '', PatientSex: '', StudyInstanceUID: '9.9.9' },
        Remove: ['StudyDescription'],
        Keep: ['SeriesInstanceUID', 'SOPInstanceUID'],
        KeepSource: false,
        ...MODIFY_FLAGS,
      },
    ],
    [
      "split a series, the warning accepted: the existing patient's identity is used",
      plan('create-new-study-from-series', 'modify-new-uids', { PatientID: 'P2', PatientName: 'OTHER' }, { warningAccepted: true }),
      '/series/se1/modify',
      {
        Replace: {
          PatientID: 'P2',
          PatientName: 'ROE^JANE',
          PatientBirthDate: '19800202',
          PatientSex: 'F',
          StudyDescription: '',
          StudyInstanceUID: '9.9.9',
        },
        Remove: [],
        Keep: ['SeriesInstanceUID', 'SOPInstanceUID'],
        KeepSource: false,
        ...MODIFY_FLAGS,
      },
    ],
    [
      'series tags, keeping UIDs: no KeepSource sent',
      plan('modify-series-tags', 'modify-keep-uids', { SeriesDescription: 'SAG' }, { removedTags: ['Modality'] }),
      '/series/se1/modify',
      { Replace: { SeriesDescription: 'SAG' }, Remove: ['Modality'], Keep: ['SeriesInstanceUID', 'SOPInstanceUID'], ...MODIFY_FLAGS },
    ],
    [
      'series tags, duplicate',
      plan('modify-series-tags', 'duplicate', { SeriesDescription: 'SAG' }),
      '/series/se1/modify',
      { Replace: { SeriesDescription: 'SAG' }, Remove: [], Keep: [], KeepSource: true, ...MODIFY_FLAGS },
    ],
  ]
  it.each(CASES)('%s', async (_name, modification, path, body) => {
    page.server.answerWith(archive({ studiesOfP1: 1 }))
    expect(await executeModification(modification, api)).toEqual({ jobId: 'job-1' })
    expect(jobRequest()).toEqual(['POST', path, body])
  })
})

describe('checks before a modification', () => {
  // [case, plan, studies of P1, message] — none of them may start a job.
  const CASES = [
    [
      'attaching to a patient that does not exist',
      plan('attach-study-to-existing-patient', 'modify-new-uids', { PatientID: 'NOBODY' }),
      2,
      { error: 'modify.error_attach_study_to_existing_patient_target_does_not_exist_html' },
    ],
    [
      'a study given the PatientID of another patient',
      plan('modify-any-tags-in-one-study', 'modify-new-uids', { PatientID: 'P2' }),
      1,
      { error: 'modify.error_modify_any_study_tags_patient_exists_html' },
    ],
    [
      'a patient name changed in one study of a patient with two',
      plan('modify-any-tags-in-one-study', 'modify-new-uids', { PatientName: 'X' }),
      2,
      { error: 'modify.error_modify_any_study_tags_can_not_modify_patient_tags_because_of_other_studies_html' },
    ],
    [
      'a patient renamed to the PatientID of another one',
      plan('modify-patient-tags-in-all-studies', 'modify-new-uids', { PatientID: 'P2' }),
      2,
      { error: 'modify.error_modify_patient_tags_another_patient_exists_with_same_patient_id_html' },
    ],
    [
      'a series moved to its own study',
      plan('attach-series-to-existing-study', 'modify-new-uids', { StudyInstanceUID: '1.2.3' }),
      2,
      { error: 'modify.error_attach_series_to_existing_study_target_unchanged_html' },
    ],
    [
      'a series moved to a study that does not exist',
      plan('attach-series-to-existing-study', 'modify-new-uids', { StudyInstanceUID: '7.7' }),
      2,
      { error: 'modify.error_attach_series_to_existing_study_target_does_not_exist_html' },
    ],
    [
      'a new study for an existing patient with another name',
      plan('create-new-study-from-series', 'modify-new-uids', { PatientID: 'P2', PatientName: 'OTHER' }),
      2,
      { warning: 'modify.warning_create_new_study_from_series_html' },
    ],
  ]
  it.each(CASES)('%s', async (_name, modification, studiesOfP1, outcome) => {
    page.server.answerWith(archive({ studiesOfP1 }))
    expect(await executeModification(modification, api)).toEqual(outcome)
    const changing = page.server.requests.filter((request) => /\/(modify|anonymize|merge)$/.test(request.path))
    expect(changing).toEqual([])
  })

  it('a series moved to its own study is refused before any request', async () => {
    page.server.answerWith(archive())
    await executeModification(plan('attach-series-to-existing-study', 'modify-new-uids', { StudyInstanceUID: '1.2.3' }), api)
    expect(page.server.requests).toEqual([])
  })

  it('a failed request is the unexpected error', async () => {
    page.server.answerWith(() => ({ status: 500, json: { Message: 'down' } }))
    expect(await executeModification(plan('modify-series-tags', 'modify-new-uids', { SeriesDescription: 'X' }), api)).toEqual({
      error: 'modify.error_modify_unexpected_error_html',
    })
  })
})

describe("the dialog's tags", () => {
  it('an anonymization proposes "Anonymized " and the first 8 characters of a fresh UUID', () => {
    const tags = workingTagsFor('anonymize-study', { studyTags: STUDY_TAGS }, () => crypto.randomUUID())
    expect(tags.PatientID).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/)
    expect(tags).toMatchObject({
      PatientName: `Anonymized ${tags.PatientID.slice(0, 8)}`,
      StudyDescription: 'Chest',
      PatientBirthDate: '',
      PatientSex: '',
    })
  })

  it.each([
    [1, ['attach-study-to-existing-patient', 'modify-any-tags-in-one-study']],
    [2, ['attach-study-to-existing-patient', 'modify-patient-tags-in-all-studies', 'modify-any-tags-in-one-study']],
  ])('a patient with %i studies is offered %j', (count, actions) => {
    expect(initialChoices('study', count).map((choice) => choice.action)).toEqual(actions)
  })

  it('a date edited in its picker is what is compared and sent', () => {
    const working = workingTagsFor('modify-any-tags-in-one-study', { patientTags: PATIENT_TAGS, studyTags: STUDY_TAGS }, () => '')
    const dates = datesOf(working)
    expect(dates.StudyDate).toEqual(new Date(2024, 0, 5))
    expect(changedTagsOf(resolvedTags(working, dates), { ...PATIENT_TAGS, ...STUDY_TAGS }, [])).toEqual({})
    dates.StudyDate = new Date(2024, 1, 29)
    expect(changedTagsOf(resolvedTags(working, dates), { ...PATIENT_TAGS, ...STUDY_TAGS }, [])).toEqual({ StudyDate: '20240229' })
  })

  it.each([
    ['nothing changed', { action: 'modify-series-tags', changedTags: {}, removedTags: [] }, false],
    ['a tag removed', { action: 'modify-series-tags', changedTags: {}, removedTags: ['SeriesDate'] }, true],
    ['a tag changed', { action: 'modify-any-tags-in-one-study', changedTags: { StudyID: '2' }, removedTags: [] }, true],
    ['patient tags in all studies, unchanged', { action: 'modify-patient-tags-in-all-studies', changedTags: {}, removedTags: [] }, true],
    [
      'a series move without a target',
      { action: 'attach-series-to-existing-study', tags: { StudyInstanceUID: '' }, changedTags: {}, removedTags: [] },
      false,
    ],
    [
      'a series move to its own study, to be refused by the checks',
      { action: 'attach-series-to-existing-study', tags: { StudyInstanceUID: '1.2.3' }, changedTags: {}, removedTags: [] },
      true,
    ],
    ['anonymizing', { anonymizing: true, action: 'anonymize-study', changedTags: {}, removedTags: [] }, true],
  ])('main button with %s', (_name, state, enabled) => {
    expect(canExecute(state)).toBe(enabled)
  })
})
