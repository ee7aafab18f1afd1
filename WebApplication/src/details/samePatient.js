// What the study details say about the other studies of the same patient.

// The study-list address that lists the patient's local studies: one member per filter tag that
// the patient tags hold. A birth date is a date filter; any other tag is quoted, so the list
// matches it exactly instead of reading a wildcard into it.
export function samePatientLocation(patientTags, filterTags) {
  const query = {}
  for (const tag of filterTags ?? []) {
    const value = patientTags?.[tag]
    if (value === undefined || value === null) {
      continue
    }
    query[tag] = tag === 'PatientBirthDate' ? String(value) : `"${value}"`
  }
  return { path: '/filtered-studies', query }
}

export const storedStudyLocation = (studyInstanceUid) => ({ path: '/filtered-studies', query: { StudyInstanceUID: studyInstanceUid } })

// The message about the patient's local studies, or null for none. `count` is the number of
// local studies matching the patient (the study itself included when it is local).
export function samePatientMessage(count, isLocal) {
  if (isLocal) {
    if (count > 1) return { key: 'this_patient_has_other_studies', count, withLink: true }
    if (count === 1) return { key: 'this_patient_has_no_other_studies', count, withLink: false }
    return null
  }
  return count > 1 ? { key: 'this_remote_patient_has_local_studies', count, withLink: true } : null
}
