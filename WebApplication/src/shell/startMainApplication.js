import * as api from '../api/index.js'
import { createMainApplication } from './createMainApplication.js'
import { applyAddressTokens } from './addressTokens.js'
import { keepTokenFresh, loginThroughKeycloak } from './identityProvider.js'
import { routeWithoutLoginResponse } from './loginResponse.js'
import { beginStartUpLoads } from './startUpLoads.js'

const loadKeycloakClient = async () => (await import('keycloak-js')).default

// The pre-login request that the entry page sent while its scripts loaded (index.html), taken
// once: a later start of the application in the same page asks again.
function takePreLoginRequestSentEarly(scope) {
  const sent = scope.lumoraPreLoginRequest
  scope.lumoraPreLoginRequest = undefined
  return sent
}

// The main page's start: nothing happens before the pre-login answer, which says whether the
// visitor logs in through an identity provider first.
export async function startMainApplication(scope = window) {
  let preLogin
  try {
    preLogin = await api.loadPreLoginConfiguration(takePreLoginRequestSentEarly(scope))
  } catch (error) {
    console.error('Could not load the pre-login configuration:', error?.message ?? error)
    return
  }

  // Credentials are kept by the client, in the tab's session storage.
  const storage = { setItem: api.storeToken, getItem: api.readToken }
  const keycloak = preLogin?.Keycloak

  if (keycloak && keycloak.Enable === true) {
    // The login comes before the router exists: the provider answers in the address's fragment,
    // which the router's hash history rewrites ("#code=..." becomes "#/code=...") as soon as it
    // is created, and the client could no longer read the first member of the answer.
    const client = await loginThroughKeycloak(keycloak, {
      storage,
      updateAuthHeader: api.updateAuthHeader,
      reload: () => window.location.reload(),
      loadClient: loadKeycloakClient,
    })
    if (!client) {
      return
    }
    const { app, router, store } = createMainApplication(window.location.pathname)
    await beginStartUpLoads(store)
    app.mount('#app')
    await router.isReady()
    await router.replace(routeWithoutLoginResponse(router.currentRoute.value.fullPath))
    keepTokenFresh(client, { storage, updateAuthHeader: api.updateAuthHeader })
  } else {
    const { app, store } = createMainApplication(window.location.pathname)
    applyAddressTokens({ location: window.location, history: window.history, storage, updateAuthHeader: api.updateAuthHeader })
    await beginStartUpLoads(store)
    app.mount('#app')
  }
}
