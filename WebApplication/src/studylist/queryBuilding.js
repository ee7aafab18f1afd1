import { DATE_LENGTH_FOR_QUERY, QueryRule, filterOf } from './filterSchema.js'

// A plain value matches anywhere in the tag (John gives *John*); a value typed between double
// quotes matches exactly ("John" gives John); a quote inside a value acts as a wildcard.
export function wildcardValue(value) {
  return `*${value.replaceAll('"', '*')}*`.replaceAll('**', '')
}

// The "Query" of a search from the tag filters (tag to value); empty values are left out.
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
