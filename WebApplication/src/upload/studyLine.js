// The text of an uploaded study's line in its report: the values of `tags` (the option
// UploadReportTags), each from the study's main tags or else the patient's, empty ones left out,
// at most `maxTags` of them (UploadReportMaxTags), joined with " - ". A study without any of
// those values is named by the start of its identifier.
export function studyLine(study, tags, maxTags) {
  const values = []
  for (const tag of tags ?? []) {
    const value = study.MainDicomTags?.[tag] || study.PatientMainDicomTags?.[tag]
    if (value) {
      values.push(value)
    }
  }
  if (values.length === 0) {
    return `${String(study.ID).substring(0, 20)}...`
  }
  const limit = Number.isInteger(maxTags) && maxTags >= 0 ? maxTags : values.length
  return values.slice(0, limit).join(' - ')
}

// Where a line leads: the study list filtered on the study, with the study unfolded.
export function studyLocation(study) {
  return {
    path: '/filtered-studies',
    query: { StudyInstanceUID: study.MainDicomTags?.StudyInstanceUID ?? '', expand: 'study' },
  }
}
