// Addresses that come from an answer (a token's "Url") or from configured roots (viewer links)
// are opened only when they stay on the web: relative, or http(s). Anything else, for instance
// "javascript:" or "data:", would run in the page or leave it unchecked.

const ALLOWED_SCHEMES = new Set(['http:', 'https:'])

export function isOpenableAddress(address) {
  if (typeof address !== 'string' || address.trim() === '') {
    return false
  }
  // Browsers ignore leading blanks and control characters, and tabs or line breaks inside a
  // scheme: judge the address as the browser will read it.
  // eslint-disable-next-line no-control-regex -- the control characters are what is stripped
  const cleaned = address.replace(/^[\u0000-\u0020]+/, '').replace(/[\t\n\r]/g, '')
  const scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(cleaned)
  if (!scheme) {
    // No scheme: a path, a query or a protocol-relative address ("//host/...", which keeps the
    // page's http or https).
    return true
  }
  return ALLOWED_SCHEMES.has(scheme[1].toLowerCase() + ':')
}

// The address itself when it may be opened; otherwise null, and the refusal is logged.
export function openableOrNull(address) {
  if (isOpenableAddress(address)) {
    return address
  }
  console.error('Refused to open an address that is neither relative nor http(s):', String(address))
  return null
}
