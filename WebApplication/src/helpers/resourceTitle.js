// The title of a resource in dialogs and headers: its identifying values joined with " | ".

const SEPARATOR = ' | '

const isPresent = (value) => value !== undefined && value !== null && value !== ''

function pick(tags, names) {
  return names.map((name) => tags?.[name]).filter(isPresent)
}

// level: "study", "series" or "instance"; each tag map is name to value.
export function getResourceTitle(level, patientTags, studyTags, seriesTags, instanceTags) {
  const parts = []
  if (level === 'study' || level === 'series') {
    parts.push(...pick(patientTags, ['PatientID']))
    parts.push(...pick(studyTags, ['StudyID', 'StudyDate', 'StudyDescription']))
  }
  if (level === 'series' || level === 'instance') {
    parts.push(...pick(seriesTags, ['SeriesNumber', 'SeriesDescription']))
  }
  if (level === 'instance') {
    const instanceNumber = instanceTags?.['0020,0013']
    parts.push(isPresent(instanceNumber) ? `instance # ${instanceNumber}` : 'instance')
  }
  return parts.join(SEPARATOR)
}
