import { hostApiBase } from './hostAddress.js'

// Values inserted into an address never change its structure: a path value is one segment (a "/"
// in a name stays part of the name) and a query value cannot start another member.

// Browsers resolve "." and ".." segments (escaped or not) before sending, and an empty segment
// drops a level: such values would address another resource, so they are refused.
const UNADDRESSABLE = new Set(['', '.', '..'])

export function encodePathSegment(value) {
  const text = String(value)
  if (UNADDRESSABLE.has(text)) {
    throw new Error(`"${text}" cannot be used as a name in an address`)
  }
  return encodeURIComponent(text)
}

// Characters that need no escape inside a query value and keep viewer links readable
// ("urls=[../studies/ID/archive]"); "&", "=", "#", "+" and blanks are always escaped.
const QUERY_SAFE_ESCAPES = /%(2F|3A|40|2C|5B|5D)/gi

function encodeQueryValue(value) {
  return encodeURIComponent(String(value)).replace(QUERY_SAFE_ESCAPES, (escape) => decodeURIComponent(escape))
}

// A path under which each interpolated value is one encoded segment:
// path`studies/${id}/labels/${label}`.
export function path(strings, ...values) {
  return strings.reduce((result, literal, index) => {
    return index === 0 ? literal : result + encodePathSegment(values[index - 1]) + literal
  }, '')
}

// The same, under the host API base.
export function hostPath(strings, ...values) {
  return hostApiBase() + path(strings, ...values)
}

// Appends a query built from `members`, in their order. A value `true` gives a bare key
// ("?expand"); undefined, null and false leave the member out; a list gives its items, each
// encoded, joined with ",".
export function withQuery(address, members) {
  const parts = []
  for (const [key, value] of Object.entries(members)) {
    if (value === undefined || value === null || value === false) {
      continue
    }
    const encodedKey = encodeURIComponent(key)
    if (value === true) {
      parts.push(encodedKey)
    } else if (Array.isArray(value)) {
      parts.push(`${encodedKey}=${value.map((item) => encodeURIComponent(String(item))).join(',')}`)
    } else {
      parts.push(`${encodedKey}=${encodeQueryValue(value)}`)
    }
  }
  if (parts.length === 0) {
    return address
  }
  return address + (address.includes('?') ? '&' : '?') + parts.join('&')
}
