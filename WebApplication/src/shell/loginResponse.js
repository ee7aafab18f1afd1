// After the identity provider's login the route carries its response ("...&state=..&code=..");
// this gives the route without it: the path read as "&"-separated members, less "state", "code"
// and "session_state". The other members are kept as written, escapes included: decoded, an
// escaped "&" would split a filter value, "+" would become a blank and "#" end the route.
// Members without a value (the path itself, "expand") stay without "=", so that "/settings"
// stays "/settings" and not "/settings=".
const LOGIN_RESPONSE_MEMBERS = new Set(['state', 'code', 'session_state'])

export function routeWithoutLoginResponse(fullPath) {
  return fullPath
    .split('&')
    .filter((member) => !LOGIN_RESPONSE_MEMBERS.has(member.split('=')[0]))
    .join('&')
}
