// After the identity provider's login the route carries its response ("...&state=..&code=..");
// this gives the route without it: the path read as a query string, less "state", "code" and
// "session_state". Members without a value (the path itself, "expand") are written back without
// "=", so that "/settings" stays "/settings" and not "/settings=".
export function routeWithoutLoginResponse(fullPath) {
  const members = new URLSearchParams(fullPath)
  for (const name of ['state', 'code', 'session_state']) {
    members.delete(name)
  }
  const kept = [...members].map(([name, value]) => {
    const member = new URLSearchParams([[name, value]]).toString()
    return value === '' ? member.slice(0, -1) : member
  })
  return decodeURIComponent(kept.join('&'))
}
