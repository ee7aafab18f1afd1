import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { identityProvider, keepTokenFresh, loginThroughKeycloak } from './identityProvider.js'
import { httpClient, readToken, storeToken, updateAuthHeader } from '../api/index.js'

// No Keycloak server runs here: its client library is replaced by a stand-in with the same
// calls (init, updateToken), scripted per test. Storage and headers are the client's real ones.
function stubClientLibrary({ init, updateToken } = {}) {
  const created = []
  class StandIn {
    constructor(settings) {
      this.settings = settings
      this.token = 'access-1'
      this.refreshToken = 'refresh-1'
      this.tokenParsed = { exp: Math.round(Date.now() / 1000) + 300 }
      this.timeSkew = 0
      created.push(this)
    }
    init(options) {
      this.initOptions = options
      return init ? init(this) : Promise.resolve(true)
    }
    updateToken(seconds) {
      return updateToken(this, seconds)
    }
  }
  return { created, loadClient: async () => StandIn }
}

const storage = { setItem: storeToken, getItem: readToken }
const settings = { Enable: true, Url: 'https://idp.invalid/', Realm: 'hospital', ClientId: 'lumora' }
let logged

beforeEach(() => {
  sessionStorage.clear()
  localStorage.clear()
  delete httpClient.defaults.headers.common.token
  identityProvider.value = null
  logged = []
  for (const level of ['log', 'warn', 'error']) {
    vi.spyOn(console, level).mockImplementation((...parts) => logged.push(parts.join(' ')))
  }
})
afterEach(() => vi.restoreAllMocks())

describe('logging in through Keycloak', () => {
  it('asks for a login-required start, then keeps only the access token and sends it as header "token"', async () => {
    const { created, loadClient } = stubClientLibrary()
    const client = await loginThroughKeycloak(settings, { storage, updateAuthHeader, reload: vi.fn(), loadClient })
    expect(client).toBe(created[0])
    expect(created[0].settings).toEqual({ url: 'https://idp.invalid/', realm: 'hospital', clientId: 'lumora' })
    expect(created[0].initOptions.onLoad).toBe('login-required')
    expect(httpClient.defaults.headers.common.token).toBe('access-1')
    expect(sessionStorage.getItem('vue-token')).toBe('access-1')
    expect(JSON.stringify({ ...sessionStorage, ...localStorage })).not.toContain('refresh-1')
    expect(identityProvider.value).toBe(client)
  })

  it('reloads the page when the visitor comes back unauthenticated', async () => {
    const { loadClient } = stubClientLibrary({ init: async () => false })
    const reload = vi.fn()
    expect(await loginThroughKeycloak(settings, { storage, updateAuthHeader, reload, loadClient })).toBe(null)
    expect(reload).toHaveBeenCalledOnce()
    expect(identityProvider.value).toBe(null)
  })

  it('says it could not connect when the provider cannot be reached, and logs in nobody', async () => {
    const { loadClient } = stubClientLibrary({
      init: async () => {
        throw new Error('unreachable')
      },
    })
    expect(await loginThroughKeycloak(settings, { storage, updateAuthHeader, reload: vi.fn(), loadClient })).toBe(null)
    expect(logged).toEqual(['Could not connect to Keycloak'])
    expect(httpClient.defaults.headers.common.token).toBeUndefined()
  })
})

describe('keeping the token fresh', () => {
  async function tick(updateToken) {
    const { created, loadClient } = stubClientLibrary({ updateToken })
    const client = await loginThroughKeycloak(settings, { storage, updateAuthHeader, reload: vi.fn(), loadClient })
    let callback = null
    let period = null
    keepTokenFresh(client, {
      storage,
      updateAuthHeader,
      setInterval: (fn, ms) => {
        callback = fn
        period = ms
      },
    })
    await callback()
    return { client: created[0], period }
  }

  it('asks every minute for a token valid 70 seconds more, and sends a renewed one', async () => {
    const asked = []
    const { period } = await tick(async (client, seconds) => {
      asked.push(seconds)
      client.token = 'access-2'
      return true
    })
    expect(period).toBe(60000)
    expect(asked).toEqual([70])
    expect(httpClient.defaults.headers.common.token).toBe('access-2')
    expect(sessionStorage.getItem('vue-token')).toBe('access-2')
  })

  it('keeps the old token and logs how long it stays valid when no renewal was needed', async () => {
    await tick(async () => false)
    expect(httpClient.defaults.headers.common.token).toBe('access-1')
    expect(logged).toHaveLength(1)
    expect(logged[0]).toMatch(/valid for \d+ seconds/)
  })

  it('logs a failed renewal without the token and keeps the old one', async () => {
    await tick(async () => {
      throw new Error('refresh refused')
    })
    expect(logged).toEqual(['Failed to refresh token'])
    expect(httpClient.defaults.headers.common.token).toBe('access-1')
    expect(logged.join('\n')).not.toContain('access-')
  })
})
