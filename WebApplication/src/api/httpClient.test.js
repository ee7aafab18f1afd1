import { describe, expect, it } from 'vitest'
import { describeRequestError, httpClient, isCancelledRequest, TEXT_BODY } from './httpClient.js'
import { requestFailure, requestFailureMessage } from './requestFailure.js'
import { pageWithServer, requestsReceived } from './testing/pageWithServer.js'

const page = pageWithServer()

const failureOf = (promise) =>
  promise.then(
    () => {
      throw new Error('the request did not fail')
    },
    (error) => error,
  )

describe('the HTTP client', () => {
  it.each([
    ['a JSON answer is read as JSON', { json: { ID: 'a', Count: [1, 2] } }, { ID: 'a', Count: [1, 2] }],
    ['a text answer that is no JSON stays text', { text: 'verbose' }, 'verbose'],
    ['a bare number is read as JSON', { text: '42' }, 42],
    ['an empty answer is the empty text', { text: '' }, ''],
  ])('%s', async (_, answer, data) => {
    page.server.answerWith(() => answer)
    const received = await httpClient.get('../../tools/log-level')
    expect(received).toEqual({ status: 200, data })
  })

  it.each([
    ['an object goes as JSON', { Level: 'Study' }, {}, 'application/json', '{"Level":"Study"}'],
    ['a text goes as it is', 'verbose', TEXT_BODY, 'text/plain', 'verbose'],
    [
      'bytes go as they are',
      new TextEncoder().encode('DICM'),
      { headers: { 'Content-Type': 'application/octet-stream' } },
      'application/octet-stream',
      'DICM',
    ],
  ])('%s, with the default headers and the JSON-first Accept', async (_, body, options, contentType, sent) => {
    httpClient.defaults.headers.common.token = 'secret'
    try {
      await httpClient.post('../../tools/find', body, options)
    } finally {
      delete httpClient.defaults.headers.common.token
    }
    const [request] = page.server.requests
    expect(request.headers['content-type']).toMatch(new RegExp(`^${contentType}`))
    expect(request.headers.token).toBe('secret')
    expect(request.headers.accept).toBe('application/json, text/plain, */*')
    expect(request.body).toBe(sent)
  })

  it('a header removed from the defaults is no longer sent', async () => {
    httpClient.defaults.headers.common['auth-token'] = 'old'
    delete httpClient.defaults.headers.common['auth-token']
    await httpClient.get('../../system')
    expect(page.server.requests[0].headers['auth-token']).toBeUndefined()
  })

  it("fails on an error status with the status and the host's answer", async () => {
    page.server.answerWith(() => ({ status: 404, json: { Message: 'Unknown resource' } }))
    const error = await failureOf(httpClient.delete('../../studies/nope'))
    expect(error.response).toEqual({ status: 404, data: { Message: 'Unknown resource' } })
    expect(error.message).toBe('Request failed with status code 404')
    expect(isCancelledRequest(error)).toBe(false)
    expect(requestFailure(error)).toEqual({ status: 404, message: 'Unknown resource' })
    expect(describeRequestError(error)).toBe('Request failed with status code 404 (HTTP status 404)')
  })

  it('fails without an answer when the host goes away', async () => {
    page.server.answerWith(() => ({ drop: true }))
    const error = await failureOf(httpClient.get('../../system'))
    expect(error.response).toBeUndefined()
    expect(isCancelledRequest(error)).toBe(false)
    expect(requestFailureMessage(error)).toBe('network error')
  })

  it('a request aborted on its way fails as cancelled, whatever the host answers later', async () => {
    let answerNow
    page.server.answerWith(() => new Promise((resolve) => (answerNow = resolve)))
    const controller = new AbortController()
    const pending = failureOf(httpClient.post('../../tools/find', { Level: 'Study' }, { signal: controller.signal }))
    await requestsReceived(page.server, 1)
    controller.abort()
    const error = await pending
    answerNow({ json: [{ ID: 'late' }] })
    expect(isCancelledRequest(error)).toBe(true)
    expect(describeRequestError(error)).toBe('request cancelled')
  })

  it('a request whose signal has already aborted is not sent', async () => {
    const controller = new AbortController()
    controller.abort()
    const error = await failureOf(httpClient.get('../../system', { signal: controller.signal }))
    expect(isCancelledRequest(error)).toBe(true)
    await new Promise((resolve) => setTimeout(resolve, 50))
    expect(page.server.requests).toEqual([])
  })
})
