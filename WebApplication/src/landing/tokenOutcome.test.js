import { describe, expect, test, vi } from 'vitest'
import { decodeAddressToken, tokenOutcome } from './tokenOutcome.js'

describe('the decoder answer', () => {
  test.each([
    ['invalid', { ErrorCode: 'invalid' }, { textKey: 'token.error_token_invalid_html' }],
    ['expired', { ErrorCode: 'expired' }, { textKey: 'token.error_token_expired_html' }],
    ['unknown', { ErrorCode: 'unknown' }, { textKey: 'token.error_token_unknown_html' }],
    ['a code nobody defined', { ErrorCode: 'revoked' }, { textKey: 'token.error_token_unknown_html' }],
    [
      'both members: the error wins',
      { ErrorCode: 'expired', RedirectUrl: '/tiber-viewer/index.html' },
      { textKey: 'token.error_token_expired_html' },
    ],
    [
      'a relative address',
      { RedirectUrl: '/tiber-viewer/index.html?study=1.2&token=t' },
      { redirectTo: '/tiber-viewer/index.html?study=1.2&token=t' },
    ],
    ['an http address', { RedirectUrl: 'http://127.0.0.1:8042/x' }, { redirectTo: 'http://127.0.0.1:8042/x' }],
    ['an https address', { RedirectUrl: 'HTTPS://viewer.example/x' }, { redirectTo: 'HTTPS://viewer.example/x' }],
    ['a javascript address', { RedirectUrl: 'javascript:alert(1)' }, { textKey: 'token.error_token_invalid_html' }],
    [
      'a javascript address behind blanks and a tab',
      { RedirectUrl: ' \tjava\tscript:alert(1)' },
      { textKey: 'token.error_token_invalid_html' },
    ],
    ['a data address', { RedirectUrl: 'data:text/html,<b>x</b>' }, { textKey: 'token.error_token_invalid_html' }],
    ['another scheme', { RedirectUrl: 'file:///etc/passwd' }, { textKey: 'token.error_token_invalid_html' }],
    ['an address that is not text', { RedirectUrl: 12 }, { textKey: 'token.error_token_invalid_html' }],
    ['neither member', {}, { textKey: 'token.error_token_invalid_html' }],
  ])('%s', (_name, answer, outcome) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(tokenOutcome(answer)).toEqual(outcome)
  })
})

describe('decoding the address token', () => {
  test('asks with the key "token" and the value, or none when the address has no token', async () => {
    const parseToken = vi.fn(async () => ({ RedirectUrl: '/x' }))
    await decodeAddressToken(parseToken, 'abc')
    await decodeAddressToken(parseToken, undefined)
    expect(parseToken.mock.calls).toEqual([
      ['token', 'abc'],
      ['token', null],
    ])
  })

  test('a failed request shows the unknown-token text', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const parseToken = vi.fn(async () => {
      throw Object.assign(new Error('Request failed with status code 404'), { response: { status: 404 } })
    })
    expect(await decodeAddressToken(parseToken, 'abc')).toEqual({ textKey: 'token.error_token_unknown_html' })
  })
})
