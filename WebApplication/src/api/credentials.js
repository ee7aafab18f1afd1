import { httpClient } from './httpClient.js'

// Credentials live in the browser's session storage, never in local storage: they end with the
// tab instead of staying on disk. They are never written to the console.

// The identity provider's access token; sent in the header "token".
export const IDENTITY_PROVIDER_TOKEN_ENTRY = 'vue-token'

// Credentials that a page address may carry; each is sent in a header of its own name.
export const ADDRESS_CREDENTIAL_NAMES = ['token', 'auth-token', 'authorization']

const ENTRIES = [IDENTITY_PROVIDER_TOKEN_ENTRY, ...ADDRESS_CREDENTIAL_NAMES]

// When the browser refuses session storage (some private modes), credentials last for the page.
const pageOnlyEntries_ = new Map()

function checkEntry(entry) {
  if (!ENTRIES.includes(entry)) {
    throw new Error(`Unknown credential entry "${entry}"`)
  }
}

function sessionStorageOrNull() {
  try {
    return globalThis.sessionStorage ?? null
  } catch {
    return null
  }
}

export function storeToken(entry, value) {
  checkEntry(entry)
  const storage = sessionStorageOrNull()
  try {
    if (storage) {
      storage.setItem(entry, value)
      return
    }
  } catch {
    // quota or access refused: keep it for this page only
  }
  pageOnlyEntries_.set(entry, value)
}

export function readToken(entry) {
  checkEntry(entry)
  if (pageOnlyEntries_.has(entry)) {
    return pageOnlyEntries_.get(entry)
  }
  return sessionStorageOrNull()?.getItem(entry) ?? null
}

export function forgetToken(entry) {
  checkEntry(entry)
  pageOnlyEntries_.delete(entry)
  sessionStorageOrNull()?.removeItem(entry)
}

// Sets the credential header that every later request carries. Without a name: header "token"
// from the identity provider's entry; with "token", "auth-token" or "authorization": the header of
// that name from the entry of that name. An entry that holds nothing removes the header.
export function updateAuthHeader(name) {
  const header = name ?? 'token'
  const entry = name ?? IDENTITY_PROVIDER_TOKEN_ENTRY
  if (!ADDRESS_CREDENTIAL_NAMES.includes(header)) {
    throw new Error(`Unknown credential header "${name}"`)
  }
  const value = readToken(entry)
  const defaults = httpClient.defaults.headers.common
  if (value) {
    defaults[header] = value
  } else {
    delete defaults[header]
  }
}
