// Where requests go. Every address is relative to the page, which the extension serves at its root
// URI followed by "app/" (for example /ui/app/index.html under the default root "/ui/"). The host's
// REST API lives at the server's root, so the way up is one "../" per component of the root plus
// one for "app/"; a fixed "../../" would only be right for a one-level root.

// Lumora's own API, beside "app/" under the root.
export const EXTENSION_API_BASE = '../api/'

const FALLBACK_HOST_API_BASE = '../../'

// The host API base for a page at `pathname`; the root is the part before the last "/app/".
export function hostApiBaseFor(pathname) {
  const appAt = typeof pathname === 'string' ? pathname.lastIndexOf('/app/') : -1
  if (appAt < 0) {
    return FALLBACK_HOST_API_BASE
  }
  const rootComponents = pathname
    .slice(0, appAt)
    .split('/')
    .filter((component) => component !== '')
  return '../'.repeat(rootComponents.length + 1)
}

// The host API base of the current page.
export function hostApiBase() {
  return hostApiBaseFor(globalThis.location?.pathname)
}
