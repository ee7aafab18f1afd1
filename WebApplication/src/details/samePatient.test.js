import { describe, expect, it } from 'vitest'
import { samePatientLocation, samePatientMessage } from './samePatient.js'

describe("the link to the patient's other studies", () => {
  it.each([
    {
      name: 'quotes an identifier for an exact match and leaves the birth date as a date',
      tags: { PatientID: 'LUM-0002', PatientBirthDate: '19800101' },
      filter: ['PatientID', 'PatientBirthDate'],
      query: { PatientID: '"LUM-0002"', PatientBirthDate: '19800101' },
    },
    {
      name: 'keeps a wildcard character inside the quotes',
      tags: { PatientID: 'A*B' },
      filter: ['PatientID'],
      query: { PatientID: '"A*B"' },
    },
    {
      name: 'leaves out the filter tags the patient does not have',
      tags: { PatientID: 'P1' },
      filter: ['PatientID', 'PatientBirthDate', 'PatientName'],
      query: { PatientID: '"P1"' },
    },
  ])('$name', ({ tags, filter, query }) => {
    expect(samePatientLocation(tags, filter)).toEqual({ path: '/filtered-studies', query })
  })
})

describe("the message about the patient's studies", () => {
  it.each([
    { count: 3, isLocal: true, expected: { key: 'this_patient_has_other_studies', count: 3, withLink: true } },
    { count: 1, isLocal: true, expected: { key: 'this_patient_has_no_other_studies', count: 1, withLink: false } },
    { count: 0, isLocal: true, expected: null },
    { count: 2, isLocal: false, expected: { key: 'this_remote_patient_has_local_studies', count: 2, withLink: true } },
    { count: 1, isLocal: false, expected: null },
  ])('$count studies, local source: $isLocal', ({ count, isLocal, expected }) => {
    expect(samePatientMessage(count, isLocal)).toEqual(expected)
  })
})
