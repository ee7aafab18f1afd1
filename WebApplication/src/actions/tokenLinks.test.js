import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { isOpenableAddress } from './safeAddress.js'
import { addressWithToken, openWithToken } from './tokenLinks.js'

const page = pageWithServer()

describe('the address that a token link opens', () => {
  it.each([
    ['no query yet', '../../studies/st-1/archive', { Token: 'abc', Url: null }, '../../studies/st-1/archive?token=abc'],
    ['a query already', '../../tools/create-archive?resources=a,b', { Token: 'abc' }, '../../tools/create-archive?resources=a,b&token=abc'],
    [
      'the answer gives the address',
      '../../studies/st-1/archive',
      { Token: 'abc', Url: 'https://viewer.example/s?t=1' },
      'https://viewer.example/s?t=1',
    ],
  ])('%s', (_name, link, answer, expected) => {
    expect(addressWithToken(link, answer)).toBe(expected)
  })
})

describe('addresses that may be opened', () => {
  it.each([
    ['relative path', '../../studies/x/archive', true],
    ['absolute path', '/ohif/viewer?StudyInstanceUIDs=1.2', true],
    ['protocol-relative', '//viewer.example/app', true],
    ['http', 'http://viewer.example/', true],
    ['https, upper case', 'HTTPS://viewer.example/', true],
    ['javascript', 'javascript:alert(1)', false],
    ['javascript behind blanks and a tab', '  java\tscript:alert(1)', false],
    ['data', 'data:text/html,<script>alert(1)</script>', false],
    ['empty', '', false],
    ['missing', undefined, false],
  ])('%s', (_name, address, expected) => {
    expect(isOpenableAddress(address)).toBe(expected)
  })
})

describe('opening a link with a fresh token', () => {
  const STUDY = { ID: 'st-1', MainDicomTags: { StudyInstanceUID: '1.2.1' } }
  let opened = []
  const clicks = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function record() {
    opened.push([this.getAttribute('href'), this.target, this.id])
  })
  afterEach(() => {
    opened = []
  })

  function tokenService(answer) {
    page.server.answerWith((request) => (request.path.startsWith('/studies/') ? { json: STUDY } : { json: answer }))
  }
  const tokenRequest = () => page.server.requests.find((request) => request.method === 'PUT')

  it('asks a token of the given type and validity, bulk as study, and opens through the hidden link', async () => {
    tokenService({ Token: 't-1', Url: null })
    const address = await openWithToken({
      tokens: { InstantLinksValidity: 60 },
      link: '../../studies/st-1/archive',
      resourcesIds: ['st-1'],
      level: 'bulk-study',
      tokenType: 'download-instant-link',
      validity: undefined,
      target: '_self',
    })
    expect(address).toBe('../../studies/st-1/archive?token=t-1')
    expect(decodeURIComponent(tokenRequest().path)).toBe('/auth/tokens/download-instant-link')
    expect(tokenRequest().json()).toEqual({
      Resources: [{ MorvaneId: 'st-1', DicomUid: '1.2.1', Level: 'study' }],
      Type: 'download-instant-link',
      ValidityDuration: 60,
    })
    expect(opened).toEqual([['../../studies/st-1/archive?token=t-1', '_self', 'hidden-link-for-tokens']])
    expect(clicks).toHaveBeenCalledTimes(1)
  })

  it("prefers the link's own validity, and makes a new token at each click", async () => {
    tokenService({ Token: 't-2', Url: 'https://viewer.example/x' })
    const request = {
      tokens: { InstantLinksValidity: 60 },
      link: '/v',
      resourcesIds: ['st-1'],
      level: 'study',
      tokenType: 'viewer-instant-link',
      validity: 5,
      target: '_blank',
    }
    await openWithToken(request)
    await openWithToken(request)
    const puts = page.server.requests.filter((r) => r.method === 'PUT')
    expect(puts.map((r) => r.json().ValidityDuration)).toEqual([5, 5])
    expect(opened.map(([href, target]) => [href, target])).toEqual([
      ['https://viewer.example/x', '_blank'],
      ['https://viewer.example/x', '_blank'],
    ])
  })

  it('refuses and logs a token address that is not on the web', async () => {
    tokenService({ Token: 't-3', Url: 'javascript:alert(document.cookie)' })
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const address = await openWithToken({
      tokens: {},
      link: '/v',
      resourcesIds: ['st-1'],
      level: 'study',
      tokenType: 'viewer-instant-link',
      target: '_blank',
    })
    expect(address).toBeNull()
    expect(opened).toEqual([])
    expect(errors.mock.calls[0].join(' ')).toContain('javascript:alert')
    errors.mockRestore()
  })

  it('opens nothing when the token is refused', async () => {
    page.server.answerWith((request) => (request.path.startsWith('/studies/') ? { json: STUDY } : { status: 403, json: {} }))
    await expect(
      openWithToken({ tokens: {}, link: '/v', resourcesIds: ['st-1'], level: 'study', tokenType: 'viewer-instant-link', target: '_blank' }),
    ).rejects.toMatchObject({ response: { status: 403 } })
    expect(opened).toEqual([])
  })
})
