import { describe, expect, it } from 'vitest'
import * as api from './index.js'
import { pageWithServer } from './testing/pageWithServer.js'

const page = pageWithServer()

describe('credentials', () => {
  // [argument of updateAuthHeader, storage entry, header sent]
  it.each([
    [undefined, 'vue-token', 'token'],
    ['token', 'token', 'token'],
    ['auth-token', 'auth-token', 'auth-token'],
    ['authorization', 'authorization', 'authorization'],
  ])('updateAuthHeader(%s) sends the entry "%s" as the raw header "%s" with every later request', async (name, entry, header) => {
    api.storeToken(entry, `value of ${entry}`)
    api.updateAuthHeader(name)
    try {
      await api.loadSystem()
      await api.findStudies({}, [], 'All')
      for (const request of page.server.requests) {
        expect(request.headers[header]).toBe(`value of ${entry}`)
      }
      if (header !== 'authorization') {
        expect(page.server.requests[0].headers.authorization).toBeUndefined()
      }
    } finally {
      api.forgetToken(entry)
      api.updateAuthHeader(name)
    }
  })

  it('keeps tokens in session storage, not in local storage', () => {
    api.storeToken('auth-token', 'abc')
    expect(sessionStorage.getItem('auth-token')).toBe('abc')
    expect(localStorage.getItem('auth-token')).toBeNull()
    api.forgetToken('auth-token')
    expect(sessionStorage.getItem('auth-token')).toBeNull()
  })

  it('stops sending a header whose entry is empty', async () => {
    api.storeToken('token', 'first')
    api.updateAuthHeader('token')
    api.forgetToken('token')
    api.updateAuthHeader('token')
    await api.loadSystem()
    expect(page.server.requests[0].headers).not.toHaveProperty('token')
  })

  it('replaces the header when a refreshed token is stored', async () => {
    api.storeToken('vue-token', 'old')
    api.updateAuthHeader()
    api.storeToken('vue-token', 'new')
    api.updateAuthHeader()
    await api.loadSystem()
    expect(page.server.requests[0].headers.token).toBe('new')
    api.forgetToken('vue-token')
    api.updateAuthHeader()
  })

  it.each([
    ['storeToken', () => api.storeToken('vue-refresh-token', 'x')],
    ['updateAuthHeader', () => api.updateAuthHeader('cookie')],
  ])('%s refuses names that are not credentials', (_name, call) => {
    expect(call).toThrow(/Unknown credential/)
    expect(sessionStorage.getItem('vue-refresh-token')).toBeNull()
  })
})
