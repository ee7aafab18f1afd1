import { beforeEach, describe, expect, it } from 'vitest'
import { applyAddressTokens } from './addressTokens.js'
import { httpClient, readToken, storeToken, updateAuthHeader } from '../api/index.js'

// The real credential store of the client (the tab's session storage) and its real default
// headers; jsdom's own address and history.
const storage = { setItem: storeToken, getItem: readToken }
const headers = () => httpClient.defaults.headers.common

function visit(address) {
  window.history.replaceState(null, '', address)
  return applyAddressTokens({ location: window.location, history: window.history, storage, updateAuthHeader })
}

beforeEach(() => {
  sessionStorage.clear()
  for (const name of ['token', 'auth-token', 'authorization']) {
    delete headers()[name]
  }
})

describe('credentials in the page address', () => {
  it.each([
    { parameter: 'token', value: 'abc123' },
    { parameter: 'auth-token', value: 'x y/z' },
    { parameter: 'authorization', value: 'Bearer q' },
  ])('"$parameter" becomes a header of that name and leaves the address', ({ parameter, value }) => {
    const query = new URLSearchParams({ [parameter]: value })
    expect(visit(`/ui/app/?${query}#/filtered-studies?PatientID=12`)).toEqual([parameter])
    expect(headers()[parameter]).toBe(value)
    expect(sessionStorage.getItem(parameter)).toBe(value)
    expect(localStorage.getItem(parameter)).toBe(null)
    expect(window.location.search).toBe('')
    expect(window.location.hash).toBe('#/filtered-studies?PatientID=12')
  })

  it('keeps the other members of the address, and applies several names in order', () => {
    expect(visit('/ui/app/index.html?lang=fr&auth-token=A&token=T')).toEqual(['token', 'auth-token'])
    expect(window.location.pathname + window.location.search).toBe('/ui/app/index.html?lang=fr')
    expect([headers().token, headers()['auth-token']]).toEqual(['T', 'A'])
  })

  it('applies again, after a reload of the tab, the credential this tab was given', () => {
    visit('/ui/app/?token=first')
    delete headers().token
    expect(visit('/ui/app/')).toEqual(['token'])
    expect(headers().token).toBe('first')
  })

  it('leaves the address and the headers alone when there is nothing to take', () => {
    const before = window.history.length
    expect(visit('/ui/app/?PatientName=Doe')).toEqual([])
    expect(window.location.search).toBe('?PatientName=Doe')
    expect(headers().token).toBeUndefined()
    expect(window.history.length).toBe(before)
  })
})
