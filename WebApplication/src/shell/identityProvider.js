import { shallowRef } from 'vue'

// The identity provider's client while its login is in use, null otherwise; the side menu shows
// the profile entry when it is set.
export const identityProvider = shallowRef(null)

const refreshPeriodMilliseconds = 60 * 1000
const minimumValiditySeconds = 70

// Only the access token is kept, in the tab's session storage; the refresh token stays inside
// the client.
function keepAccessToken(client, storage, updateAuthHeader) {
  storage.setItem('vue-token', client.token)
  updateAuthHeader()
}

// Logs the visitor in through Keycloak. The client library is fetched only here, so that pages
// without a login never download it. Resolves to the client once authenticated; to null when the
// provider cannot be reached (nothing is mounted then) or when the page is being reloaded.
export async function loginThroughKeycloak(settings, { storage, updateAuthHeader, reload, loadClient }) {
  let client
  try {
    const Keycloak = await loadClient()
    client = new Keycloak({ url: settings.Url, realm: settings.Realm, clientId: settings.ClientId })
    const authenticated = await client.init({ onLoad: 'login-required', checkLoginIframe: false })
    if (!authenticated) {
      reload()
      return null
    }
  } catch {
    console.error('Could not connect to Keycloak')
    return null
  }
  keepAccessToken(client, storage, updateAuthHeader)
  identityProvider.value = client
  return client
}

// Every minute, renews the access token when it expires within 70 seconds. A failed renewal is
// logged and tried again at the next tick; the requests keep the old token meanwhile.
export function keepTokenFresh(client, { storage, updateAuthHeader, setInterval: every = setInterval }) {
  return every(async () => {
    try {
      const refreshed = await client.updateToken(minimumValiditySeconds)
      if (refreshed) {
        keepAccessToken(client, storage, updateAuthHeader)
      } else if (client.tokenParsed?.exp) {
        const seconds = Math.round(client.tokenParsed.exp + (client.timeSkew ?? 0) - Date.now() / 1000)
        console.log(`Token not refreshed, valid for ${seconds} seconds`)
      }
    } catch {
      console.error('Failed to refresh token')
    }
  }, refreshPeriodMilliseconds)
}
