// Credentials handed in the page address: each one found is kept for this tab and becomes a
// request header of the same name, and is then taken out of the visible address so that it does
// not end up in the history, in bookmarks or over a shoulder.
export const addressTokenNames = ['token', 'auth-token', 'authorization']

// `storage` is the tab's session storage. A reload of the tab, whose address no longer carries
// the token, uses the value kept for it. Returns the names that became headers, in order.
export function applyAddressTokens({ location, history, storage, updateAuthHeader }) {
  const query = new URLSearchParams(location.search)
  const applied = []
  for (const name of addressTokenNames) {
    if (query.has(name)) {
      storage.setItem(name, query.get(name))
      query.delete(name)
    }
    if (storage.getItem(name) !== null) {
      updateAuthHeader(name)
      applied.push(name)
    }
  }
  const remaining = query.toString()
  const visible = location.pathname + (remaining ? `?${remaining}` : '') + location.hash
  if (visible !== location.pathname + location.search + location.hash) {
    history.replaceState(history.state, '', visible)
  }
  return applied
}
