import { describe, expect, it } from 'vitest'
import { studyLine } from './studyLine.js'

const study = (mainTags, patientTags = {}) => ({
  ID: '0123456789abcdef0123456789-rest',
  MainDicomTags: { StudyInstanceUID: '1.2.840.1', ...mainTags },
  PatientMainDicomTags: patientTags,
})

describe('the line of an uploaded study', () => {
  it.each([
    {
      name: 'a study tag and a patient tag',
      tags: ['PatientName', 'StudyDescription'],
      max: 2,
      main: { StudyDescription: 'Chest' },
      patient: { PatientName: 'DOE^JOHN' },
      line: 'DOE^JOHN - Chest',
    },
    {
      name: 'the study value before the patient value',
      tags: ['PatientID'],
      max: 2,
      main: { PatientID: 'from study' },
      patient: { PatientID: 'from patient' },
      line: 'from study',
    },
    {
      name: 'an empty study value falls back to the patient',
      tags: ['PatientID'],
      max: 2,
      main: { PatientID: '' },
      patient: { PatientID: 'P7' },
      line: 'P7',
    },
    {
      name: 'both tags empty: the start of the identifier',
      tags: ['PatientName', 'StudyDescription'],
      max: 2,
      main: { StudyDescription: '' },
      patient: { PatientName: '' },
      line: '0123456789abcdef0123...',
    },
    {
      name: 'the cap counts values found, not tags asked',
      tags: ['PatientName', 'StudyDescription', 'PatientID', 'StudyDate'],
      max: 2,
      main: { StudyDate: '20240101' },
      patient: { PatientName: 'DOE', PatientID: 'P1' },
      line: 'DOE - P1',
    },
    {
      name: 'a cap of one',
      tags: ['PatientName', 'StudyDescription'],
      max: 1,
      main: { StudyDescription: 'Chest' },
      patient: { PatientName: 'DOE' },
      line: 'DOE',
    },
    { name: 'no tags configured', tags: [], max: 2, main: {}, patient: {}, line: '0123456789abcdef0123...' },
  ])('$name', ({ tags, max, main, patient, line }) => {
    expect(studyLine(study(main, patient), tags, max)).toBe(line)
  })
})
