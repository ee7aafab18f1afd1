import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import * as api from '../api/index.js'
import { pageWithServer, requestsReceived } from '../api/testing/pageWithServer.js'

// The entry page's own inline script, run as the browser runs it, against the recording server:
// its pre-login request must read as the client's own would, whatever the host answers.
const page = pageWithServer()

const entryScripts = [
  ...readFileSync(join(dirname(fileURLToPath(import.meta.url)), '../../index.html'), 'utf8').matchAll(/<script>([\s\S]*?)<\/script>/g),
]
const runEntryScript = () => {
  for (const [, code] of entryScripts) {
    ;(0, eval)(code)
  }
  const sent = window.lumoraPreLoginRequest
  window.lumoraPreLoginRequest = undefined
  return sent
}

const outcomeOf = (promise) =>
  promise.then(
    (data) => ({ data }),
    (error) => ({ message: error.message, response: error.response, failure: api.requestFailureMessage(error) }),
  )

describe('the pre-login request sent by the entry page', () => {
  it.each([
    ['a JSON answer', () => ({ json: { Keycloak: { Enable: false } } })],
    ['an error status with a message', () => ({ status: 500, json: { Message: 'Internal error' } })],
    ['a host that goes away', () => ({ drop: true })],
  ])('%s reads as the same answer to the client’s own request', async (_, answer) => {
    page.server.answerWith(answer)
    const early = await outcomeOf(api.loadPreLoginConfiguration(runEntryScript()))
    const own = await outcomeOf(api.loadPreLoginConfiguration())
    expect(early).toEqual(own)
    const [sentEarly, sentByClient] = page.server.requests
    expect(sentEarly.path).toBe('/ui/api/pre-login-configuration')
    expect(sentEarly.method).toBe(sentByClient.method)
    expect(sentEarly.headers.accept).toBe(sentByClient.headers.accept)
  })

  it('carries no credential header, as the client would not at that moment', async () => {
    page.server.answerWith(() => ({ json: {} }))
    await api.loadPreLoginConfiguration(runEntryScript())
    const [request] = await requestsReceived(page.server, 1)
    for (const name of ['token', 'auth-token', 'authorization']) {
      expect(request.headers[name]).toBeUndefined()
    }
  })
})
