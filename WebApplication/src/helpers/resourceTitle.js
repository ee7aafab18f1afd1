// The title of a resource in dialogs and headers: its identifying values joined with " | ".

const SEPARATOR = ' | '

const isPresent = (value) => value !== undefined && value !== null && value !== ''

// A tag's value: the maps give either the value itself or the host's full record of the tag
// ({ Name, Type, Value }); a record of a sequence or of a value left out has no text.
function tagValue(entry) {
  if (entry !== null && typeof entry === 'object') {
    return typeof entry.Value === 'string' || typeof entry.Value === 'number' ? entry.Value : undefined
  }
  return entry
}

function pick(tags, names) {
  return names.map((name) => tagValue(tags?.[name])).filter(isPresent)
}

// level: "study", "series" or "instance"; each tag map is name to value or to the tag's record.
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
    const instanceNumber = tagValue(instanceTags?.['0020,0013'])
    parts.push(isPresent(instanceNumber) ? `instance # ${instanceNumber}` : 'instance')
  }
  return parts.join(SEPARATOR)
}
