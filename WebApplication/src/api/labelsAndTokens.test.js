import { describe, expect, it, vi } from 'vitest'
import * as api from './index.js'
import { pageWithServer } from './testing/pageWithServer.js'

const page = pageWithServer()

// A study whose labels live on the recording server, changed by PUT and DELETE.
function studyWithLabels(labels, { failing = [] } = {}) {
  const current = new Set(labels)
  page.server.answerWith((request) => {
    const label = decodeURIComponent(request.path.split('/labels/')[1] ?? '')
    if (request.method === 'GET') {
      return { json: [...current] }
    }
    if (failing.includes(label)) {
      return { status: 500, json: {} }
    }
    request.method === 'PUT' ? current.add(label) : current.delete(label)
    return { json: {} }
  })
  return current
}

const changes = () =>
  page.server.requests
    .filter((request) => request.method !== 'GET')
    .map((request) => `${request.method} ${decodeURIComponent(request.path)}`)
    .sort()

describe('label reconciliation', () => {
  it('removes the labels no longer wanted and adds the new ones, all at once', async () => {
    const current = studyWithLabels(['urgent', 'teaching'])
    expect(await api.updateLabels('s1', ['teaching', 'follow-up', 'follow-up'])).toBe(true)
    expect(changes()).toEqual(['DELETE /studies/s1/labels/urgent', 'PUT /studies/s1/labels/follow-up'])
    expect([...current].sort()).toEqual(['follow-up', 'teaching'])
  })

  it('changes nothing when the study already carries exactly the wanted labels', async () => {
    studyWithLabels(['b', 'a'])
    expect(await api.updateLabels('s1', ['a', 'b'])).toBe(false)
    expect(page.server.requests.map((request) => request.method)).toEqual(['GET'])
  })

  it('removes every label and answers the removed ones', async () => {
    const current = studyWithLabels(['x', 'y', 'z'])
    expect((await api.removeAllLabels('s1')).sort()).toEqual(['x', 'y', 'z'])
    expect(current.size).toBe(0)
  })

  it('waits for every change before reporting a failed one', async () => {
    const current = studyWithLabels(['old-1', 'old-2'], { failing: ['old-1'] })
    await expect(api.updateLabels('s1', ['new'])).rejects.toMatchObject({ response: { status: 500 } })
    expect(changes()).toHaveLength(3)
    expect([...current].sort()).toEqual(['new', 'old-1'])
  })
})

describe('token creation', () => {
  const STUDIES = {
    '/studies/st-1': { ID: 'st-1', MainDicomTags: { StudyInstanceUID: '1.2.1' } },
    '/series/se-1/study': { ID: 'st-1', MainDicomTags: { StudyInstanceUID: '1.2.1' } },
    '/series/se-2/study': { ID: 'st-2', MainDicomTags: { StudyInstanceUID: '1.2.2' } },
    '/instances/in-1/study': { ID: 'st-3', MainDicomTags: { StudyInstanceUID: '1.2.3' } },
  }

  function authorizationServer() {
    page.server.answerWith((request) =>
      request.method === 'PUT' ? { json: { Token: 'tok', Url: 'http://share/tok' } } : { json: STUDIES[request.path] },
    )
  }

  // [level, resources, optional arguments, study records expected, optional members expected]
  it.each([
    ['study', ['st-1'], [3600], [['st-1', '1.2.1']], { ValidityDuration: 3600 }],
    [
      'series',
      ['se-1', 'se-2'],
      [0, 'my-id', '2030-01-01T00:00:00Z'],
      [
        ['st-1', '1.2.1'],
        ['st-2', '1.2.2'],
      ],
      { ValidityDuration: 0, Id: 'my-id', ExpirationDate: '2030-01-01T00:00:00Z' },
    ],
    ['instance', ['in-1'], [], [['st-3', '1.2.3']], {}],
  ])('for resources at level %s names their whole studies', async (level, resources, optional, studies, members) => {
    authorizationServer()
    const answer = await api.createToken('viewer-instant-link', resources, level, ...optional)
    expect(answer).toEqual({ Token: 'tok', Url: 'http://share/tok' })
    const put = page.server.requests.at(-1)
    expect([put.method, put.path]).toEqual(['PUT', '/auth/tokens/viewer-instant-link'])
    expect(put.json()).toEqual({
      Resources: studies.map(([id, uid]) => ({ MorvaneId: id, DicomUid: uid, Level: 'study' })),
      Type: 'viewer-instant-link',
      ...members,
    })
  })

  it('fetches the studies one after the other, in order', async () => {
    let inFlight = 0
    let overlapped = false
    page.server.answerWith(async (request) => {
      if (request.method === 'PUT') {
        return { json: {} }
      }
      inFlight += 1
      overlapped ||= inFlight > 1
      await new Promise((resolve) => setTimeout(resolve, 10))
      inFlight -= 1
      return { json: STUDIES[request.path] }
    })
    await api.createToken('download-instant-link', ['se-2', 'se-1'], 'series')
    expect(overlapped).toBe(false)
    expect(page.server.requests.map((request) => request.path)).toEqual([
      '/series/se-2/study',
      '/series/se-1/study',
      '/auth/tokens/download-instant-link',
    ])
  })

  it('creates no token when a resource has no study', async () => {
    authorizationServer()
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    await expect(api.createToken('viewer-instant-link', ['st-1'], 'bulk-study')).rejects.toThrow()
    expect(log).toHaveBeenCalledWith('unsupported level for getResourceStudyId', 'bulk-study')
    log.mockRestore()
    expect(page.server.requests.filter((request) => request.method === 'PUT')).toHaveLength(0)
  })
})
