import { DATE_LENGTH_FOR_QUERY, QueryRule, filterOf } from './filterSchema.js'

// The queries a search sends, built from the applied tag filters (tag to value).

// A plain value matches anywhere in the tag (John gives *John*); a value typed between double
// quotes matches exactly ("John" gives John); a quote inside a value acts as a wildcard.
export function wildcardValue(value) {
  return `*${value.replaceAll('"', '*')}*`.replaceAll('**', '')
}

// The "Query" of a search from the tag filters; empty values are left out.
export function buildFilterQuery(filters) {
  const query = {}
  for (const [tag, value] of Object.entries(filters)) {
    if (typeof value !== 'string' || value === '') {
      continue
    }
    switch (filterOf(tag).query) {
      case QueryRule.Date:
        if (value.length >= DATE_LENGTH_FOR_QUERY) {
          query[tag] = value
        }
        break
      case QueryRule.Exact:
        query[tag] = value
        break
      default:
        query[tag] = wildcardValue(value)
    }
  }
  return query
}

// Tags that a remote query always asks for (an empty value asks the remote side to return it).
const REMOTE_STUDY_TAGS = ['PatientBirthDate', 'PatientID', 'AccessionNumber', 'StudyDescription', 'StudyDate']

// The query of a remote study search: the tags every row shows and the requested tags, all
// asked for, then the filters with their values (which override the empty ones).
export function buildRemoteStudyQuery(filters, requestedTags) {
  const query = {}
  for (const tag of [...REMOTE_STUDY_TAGS, ...(requestedTags ?? [])]) {
    query[tag] = ''
  }
  return Object.assign(query, buildFilterQuery(filters))
}
