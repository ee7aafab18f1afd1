import { describe, expect, it } from 'vitest'
import { cancelledRequest } from '../api/httpClient.js'
import { failureOf, failureReason } from './failureReason.js'

const t = (key, values) => `${key}${values ? JSON.stringify(values) : ''}`
const httpError = (status, data) => Object.assign(new Error('Request failed'), { response: { status, data } })

describe('what a failed request shows', () => {
  // [case, error, reason shown (null: nothing shown)]
  it.each([
    ['network failure, nothing answered', Object.assign(new Error('Network Error'), { code: 'ERR_NETWORK' }), 'failure.no_answer'],
    ['500 without a body', httpError(500, ''), 'failure.http_status{"status":500}'],
    ['502 from a proxy with an HTML page', httpError(502, '<html>Bad gateway</html>'), 'failure.http_status{"status":502}'],
    [
      "remote query failure with the host's reason",
      httpError(500, { Message: 'no answer from PACS within 10 s' }),
      'no answer from PACS within 10 s',
    ],
    ['refusal with an empty reason', httpError(403, { Message: '' }), 'failure.http_status{"status":403}'],
    ['aborted by the client', cancelledRequest(), null],
    ['aborted by a signal', Object.assign(new Error('aborted'), { name: 'AbortError' }), null],
  ])('%s', (_, error, shown) => {
    const failure = failureOf(error)
    expect(failure === null ? null : failureReason(failure, t)).toBe(shown)
  })
})
