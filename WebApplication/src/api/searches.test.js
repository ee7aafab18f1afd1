import { describe, expect, it, vi, afterEach } from 'vitest'
import * as api from './index.js'
import { pageWithServer, requestsReceived } from './testing/pageWithServer.js'

const page = pageWithServer()
const LIST = { limit: 25, requestedTags: ['ModalitiesInStudy', 'NumberOfStudyRelatedSeries'] }

afterEach(() => {
  vi.restoreAllMocks()
})

describe('local study search', () => {
  it('asks for expanded studies with the requested tags, capped by MaxStudiesDisplayed, without labels', async () => {
    page.server.answerWith(() => ({ json: [{ ID: 's1' }] }))
    expect(await api.findStudies({ PatientName: 'DOE*' }, [], 'All', LIST)).toEqual([{ ID: 's1' }])
    const [request] = page.server.requests
    expect([request.method, request.path]).toEqual(['POST', '/tools/find'])
    expect(request.json()).toEqual({
      Level: 'Study',
      Limit: 25,
      Query: { PatientName: 'DOE*' },
      RequestedTags: ['ModalitiesInStudy', 'NumberOfStudyRelatedSeries'],
      Expand: true,
    })
  })

  it('adds the labels and their constraint only when labels are given', async () => {
    await api.findStudies({}, ['urgent', 'second-read'], 'All', LIST)
    expect(page.server.requests[0].json()).toMatchObject({ Labels: ['urgent', 'second-read'], LabelsConstraint: 'All' })
  })

  it('sends the cap and the requested tags it is given, and no labels when none are given', async () => {
    await api.findStudies({}, undefined, 'All', { limit: 7, requestedTags: [] })
    expect(page.server.requests[0].json()).toMatchObject({ Limit: 7, RequestedTags: [] })
    expect(page.server.requests[0].json()).not.toHaveProperty('Labels')
  })

  it('counts same-patient studies on the named tags that are present, without expanding', async () => {
    page.server.answerWith(() => ({ json: ['s1', 's2'] }))
    const tags = { PatientID: 'P-1', PatientName: 'DOE^JOHN', PatientSex: 'M' }
    expect(await api.getSamePatientStudies(tags, ['PatientID', 'PatientBirthDate', 'PatientName'], 25)).toEqual(['s1', 's2'])
    expect(page.server.requests[0].json()).toEqual({
      Level: 'Study',
      Limit: 25,
      Query: { PatientID: 'P-1', PatientName: 'DOE^JOHN' },
      Expand: false,
    })
  })

  it.each([[[]], [undefined]])('refuses same-patient studies without keys (%j), without any request', async (keys) => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await api.getSamePatientStudies({ PatientID: 'P-1' }, keys, 25)).toEqual([])
    expect(log).toHaveBeenCalledWith("Unable to getSamePatientStudies if 'tags' is not defined or empty")
    expect(page.server.requests).toHaveLength(0)
  })

  it('asks a study with the requested tags joined by ";", and with an empty key when there are none', async () => {
    await api.getStudy('s1', LIST.requestedTags)
    expect(page.server.requests[0].query).toBe('requestedTags=ModalitiesInStudy%3BNumberOfStudyRelatedSeries')
    expect(new URLSearchParams(page.server.requests[0].query).get('requestedTags')).toBe('ModalitiesInStudy;NumberOfStudyRelatedSeries')
    await api.getStudy('s2', [])
    expect([page.server.requests[1].path, page.server.requests[1].query]).toEqual(['/studies/s2', 'requestedTags='])
  })
})

describe('lookups by DICOM identifier', () => {
  const matches = (count) =>
    Array.from({ length: count }, (_, index) => ({ ID: `id-${index}`, Type: 'Study', Path: `/studies/id-${index}` }))

  // [matches, record fetched by findStudy, studyExists]
  it.each([
    [0, undefined, false],
    [1, { ID: 'id-0', MainDicomTags: {} }, true],
    [2, undefined, true],
  ])('with %i matches', async (count, record, exists) => {
    page.server.answerWith((request) => ({
      json: request.path === '/tools/lookup' ? matches(count) : { ID: request.path.split('/')[2], MainDicomTags: {} },
    }))
    expect(await api.findStudy('1.2.840.1')).toEqual(record)
    expect(await api.studyExists('1.2.840.1')).toBe(exists)
    const [lookup] = page.server.requests
    expect([lookup.method, lookup.path, lookup.body]).toEqual(['POST', '/tools/lookup', '1.2.840.1'])
    const fetched = page.server.requests.filter((request) => request.method === 'GET').map((request) => request.path)
    expect(fetched).toEqual(count === 1 ? ['/studies/id-0'] : [])
  })

  it('fetches the patient record of a single patient match', async () => {
    page.server.answerWith((request) => ({
      json: request.path === '/tools/lookup' ? [{ ID: 'p9', Type: 'Patient' }] : { ID: 'p9', MainDicomTags: { PatientID: 'P-9' } },
    }))
    expect(await api.findPatient('P-9')).toEqual({ ID: 'p9', MainDicomTags: { PatientID: 'P-9' } })
    expect(page.server.requests.map((request) => request.path)).toEqual(['/tools/lookup', '/patients/p9'])
  })

  it.each([
    ['study', '/studies/x1'],
    ['series', '/series/x1/study'],
    ['instance', '/instances/x1/study'],
  ])('finds the study that holds a %s', async (level, path) => {
    page.server.answerWith(() => ({ json: { ID: 'study-of-x1' } }))
    expect(await api.getResourceStudy('x1', level)).toEqual({ ID: 'study-of-x1' })
    expect(page.server.requests.map((request) => request.path)).toEqual([path])
  })

  it('logs an unsupported level and answers nothing', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await api.getResourceStudy('x1', 'patient')).toBeUndefined()
    expect(log).toHaveBeenCalledWith('unsupported level for getResourceStudyId', 'patient')
    expect(page.server.requests).toHaveLength(0)
  })
})

describe('remote queries', () => {
  // [level, query, Uri, Arguments]
  it.each([
    ['Study', { StudyInstanceUID: '1.2', PatientID: 'P*' }, '/studies', { StudyInstanceUID: '1.2', PatientID: 'P*' }],
    ['Series', { StudyInstanceUID: '1.2', Modality: '' }, '/studies/1.2/series', { Modality: '' }],
    [
      'Instance',
      { StudyInstanceUID: '1.2', SeriesInstanceUID: '1.2.3', SOPInstanceUID: '' },
      '/studies/1.2/series/1.2.3/instances',
      { SOPInstanceUID: '' },
    ],
  ])('QIDO-RS at level %s', async (level, query, uri, args) => {
    const original = { ...query }
    page.server.answerWith(() => ({ json: [] }))
    expect(await api.qidoRs(level, 'web', query, false, 25)).toEqual([])
    const [request] = page.server.requests
    expect([request.method, request.path]).toEqual(['POST', '/dicom-web/servers/web/qido'])
    expect(request.json()).toEqual({ Uri: uri, Arguments: { ...args, limit: '25', fuzzymatching: 'true' } })
    expect(query).toEqual(original)
  })

  it('turns QIDO-RS answers into maps of tag name to value, skipping members without a value', async () => {
    page.server.answerWith(() => ({
      json: [
        {
          '0020000D': { Name: 'StudyInstanceUID', Value: '1.2' },
          '00100010': { Name: 'PatientName', Value: 'DOE^JANE' },
          '00081030': { Name: 'StudyDescription' },
        },
        { '00100020': { Name: 'PatientID', Value: '' } },
      ],
    }))
    expect(await api.qidoRs('Study', 'web', {}, true, 25)).toEqual([
      { StudyInstanceUID: '1.2', PatientName: 'DOE^JANE' },
      { PatientID: '' },
    ])
  })

  it('creates a C-FIND query on the modality, then reads its expanded, simplified answers', async () => {
    page.server.answerWith((request) => ({
      json: request.method === 'POST' ? { ID: 'q-5', Path: '/queries/q-5' } : [{ PatientName: 'DOE^JANE' }],
    }))
    expect(await api.remoteDicomFind('Study', 'PACS', { PatientName: 'DOE*' }, true)).toEqual([{ PatientName: 'DOE^JANE' }])
    const [create, answers] = page.server.requests
    expect([create.method, create.path]).toEqual(['POST', '/modalities/PACS/query'])
    expect(create.json()).toEqual({ Level: 'Study', Query: { PatientName: 'DOE*' } })
    expect([answers.method, answers.path, answers.query]).toEqual(['GET', '/queries/q-5/answers', 'expand&simplify'])
  })

  it.each([
    ['remoteDicomFind', () => api.remoteDicomFind('Study', 'PACS', {}, true)],
    ['qidoRs', () => api.qidoRs('Study', 'web', {}, true)],
  ])('%s answers an empty list on failure and logs no credential', async (_name, query) => {
    api.storeToken('token', 'secret-token-value')
    api.updateAuthHeader('token')
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    page.server.answerWith(() => ({ status: 500, json: { Message: 'remote node unreachable' } }))
    try {
      expect(await query()).toEqual([])
      expect(page.server.requests[0].headers.token).toBe('secret-token-value')
      expect(log).toHaveBeenCalledTimes(1)
      expect(log.mock.calls[0][0]).toBe('Error during query:')
      expect(JSON.stringify(log.mock.calls)).not.toContain('secret-token-value')
    } finally {
      api.forgetToken('token')
      api.updateAuthHeader('token')
    }
  })
})

describe('cancellation of superseded searches', () => {
  // Holds the first request of the test until released; answers the others at once.
  function holdFirstRequest(firstAnswer, laterAnswer) {
    let release
    const held = new Promise((resolve) => {
      release = resolve
    })
    let count = 0
    page.server.answerWith(() => (++count === 1 ? held.then(() => ({ json: firstAnswer })) : { json: laterAnswer }))
    return () => release()
  }

  it('aborts the earlier local search: it rejects as cancelled and the later one answers', async () => {
    const release = holdFirstRequest([{ ID: 'stale' }], [{ ID: 'fresh' }])
    const earlier = api.findStudies({ PatientName: 'D*' }, [], 'All')
    await requestsReceived(page.server, 1)
    const later = api.findStudies({ PatientName: 'DO*' }, [], 'All')
    const failure = await earlier.catch((error) => error)
    expect(api.isCancelledRequest(failure)).toBe(true)
    expect(await later).toEqual([{ ID: 'fresh' }])
    release()
  })

  it('cancelFindStudies aborts the running search and leaves the slot empty', async () => {
    const release = holdFirstRequest([], [{ ID: 'next' }])
    const running = api.findStudies({}, [], 'All')
    await requestsReceived(page.server, 1)
    api.cancelFindStudies()
    expect(api.isCancelledRequest(await running.catch((error) => error))).toBe(true)
    api.cancelFindStudies()
    expect(await api.findStudies({}, [], 'All')).toEqual([{ ID: 'next' }])
    release()
  })

  it('a superseded cancellable remote query delivers nothing; the slots are independent', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    const release = holdFirstRequest([{ ID: 'local' }], { ID: 'q-1' })
    const search = api.findStudies({}, [], 'All')
    await requestsReceived(page.server, 1)
    page.server.answerWith((request) => (request.path === '/modalities/PACS/query' ? new Promise(() => {}) : { json: [] }))
    const earlierRemote = api.remoteDicomFind('Study', 'PACS', { PatientID: '1' }, true)
    await requestsReceived(page.server, 2)
    const dicomWeb = api.qidoRs('Study', 'web', {}, true)
    page.server.answerWith((request) => ({ json: request.method === 'POST' ? { ID: 'q-2' } : [{ PatientID: '12' }] }))
    const laterRemote = api.remoteDicomFind('Study', 'PACS', { PatientID: '12' }, true)
    expect(await earlierRemote).toEqual([])
    expect(await laterRemote).toEqual([{ PatientID: '12' }])
    expect(await dicomWeb).toEqual([])
    expect(log).toHaveBeenCalledWith('Error during query:', 'request cancelled')
    release()
    expect(await search).toEqual([{ ID: 'local' }])
  })

  it('queries that are not cancellable run side by side', async () => {
    page.server.answerWith((request) => {
      if (request.path === '/modalities/PACS/query') {
        return { json: { ID: `q${request.json().Query.StudyInstanceUID}` } }
      }
      return { json: request.method === 'GET' ? [{ Query: request.path }] : [{ uid: { Name: 'Uri', Value: request.json().Uri } }] }
    })
    const both = await Promise.all([
      api.remoteDicomFind('Series', 'PACS', { StudyInstanceUID: '1' }, false),
      api.remoteDicomFind('Series', 'PACS', { StudyInstanceUID: '2' }, false),
      api.qidoRs('Series', 'web', { StudyInstanceUID: '3' }, false),
    ])
    expect(both).toEqual([[{ Query: '/queries/q1/answers' }], [{ Query: '/queries/q2/answers' }], [{ Uri: '/studies/3/series' }]])
  })
})
