import { describe, expect, it } from 'vitest'
import * as api from './index.js'
import { pageWithServer } from './testing/pageWithServer.js'

const page = pageWithServer()

// Every answer carries what any operation may pick out of it.
const ANSWER = { ID: 'job-7', Last: 42, Changes: [{ ChangeType: 'NewStudy', ID: 's1' }] }

// [operation, call, method, path, query, body (object: JSON; text: raw), result]
const CASES = [
  ['loadLmaConfiguration', () => api.loadLmaConfiguration(), 'GET', '/ui/api/configuration', '', '', ANSWER],
  ['loadPreLoginConfiguration', () => api.loadPreLoginConfiguration(), 'GET', '/ui/api/pre-login-configuration', '', '', ANSWER],
  ['loadDicomWebServers', () => api.loadDicomWebServers(), 'GET', '/dicom-web/servers', '', '', ANSWER],
  ['loadMorvanePeers', () => api.loadMorvanePeers(), 'GET', '/peers', '', '', ANSWER],
  ['loadDicomModalities', () => api.loadDicomModalities(), 'GET', '/modalities', '', '', ANSWER],
  ['loadSystem', () => api.loadSystem(), 'GET', '/system', '', '', ANSWER],
  ['getStatistics', () => api.getStatistics(), 'GET', '/statistics', '', '', ANSWER],
  ['loadAllLabels', () => api.loadAllLabels(), 'GET', '/tools/labels', '', '', ANSWER],
  ['getVerboseLevel', () => api.getVerboseLevel(), 'GET', '/tools/log-level', '', '', ANSWER],
  ['setVerboseLevel sends the bare word', () => api.setVerboseLevel('verbose'), 'PUT', '/tools/log-level', '', 'verbose', undefined],
  ['getDeferredPurgeStatus', () => api.getDeferredPurgeStatus(), 'GET', '/plugins/deferred-purge/status', '', '', ANSWER],
  ['generateUid', () => api.generateUid('study'), 'GET', '/tools/generate-uid', 'level=study', '', ANSWER],
  ['getLastChangeId answers "Last"', () => api.getLastChangeId(), 'GET', '/changes', 'last', '', 42],
  ['getChanges answers "Changes"', () => api.getChanges(958, 1000), 'GET', '/changes', 'since=958&limit=1000', '', ANSWER.Changes],
  ['getPatient', () => api.getPatient('p1'), 'GET', '/patients/p1', '', '', ANSWER],
  ['getStudySeries', () => api.getStudySeries('s1'), 'GET', '/studies/s1/series', '', '', ANSWER],
  ['getSeriesInstances', () => api.getSeriesInstances('se1'), 'GET', '/series/se1/instances', '', '', ANSWER],
  ['getStudyInstances', () => api.getStudyInstances('s1'), 'GET', '/studies/s1/instances', '', '', ANSWER],
  [
    'getStudyInstancesExpanded without tags',
    () => api.getStudyInstancesExpanded('s1', []),
    'GET',
    '/studies/s1/instances',
    'expanded',
    '',
    ANSWER,
  ],
  [
    'getStudyInstancesExpanded with tags',
    () => api.getStudyInstancesExpanded('s1', ['SOPClassUID', 'InstanceNumber']),
    'GET',
    '/studies/s1/instances',
    'expanded&requestedTags=SOPClassUID%3BInstanceNumber',
    '',
    ANSWER,
  ],
  ['getSeriesParentStudy', () => api.getSeriesParentStudy('se1'), 'GET', '/series/se1/study', '', '', ANSWER],
  ['getInstanceParentStudy', () => api.getInstanceParentStudy('i1'), 'GET', '/instances/i1/study', '', '', ANSWER],
  ['getInstanceTags', () => api.getInstanceTags('i1'), 'GET', '/instances/i1/tags', '', '', ANSWER],
  ['getSimplifiedInstanceTags', () => api.getSimplifiedInstanceTags('i1'), 'GET', '/instances/i1/tags', 'simplify', '', ANSWER],
  ['getInstanceHeader', () => api.getInstanceHeader('i1'), 'GET', '/instances/i1/header', '', '', ANSWER],
  ['remoteModalityEcho', () => api.remoteModalityEcho('PACS'), 'POST', '/modalities/PACS/echo', '', {}, true],
  [
    'remoteDicomRetrieveResource wraps the resource',
    () => api.remoteDicomRetrieveResource('Study', 'PACS', { StudyInstanceUID: '1.2.3' }, 'LUMORA'),
    'POST',
    '/modalities/PACS/move',
    '',
    { Level: 'Study', Resources: [{ StudyInstanceUID: '1.2.3' }], TargetAet: 'LUMORA', Synchronous: false },
    'job-7',
  ],
  [
    'remoteDicomRetrieveResources without a target AET',
    () => api.remoteDicomRetrieveResources('Series', 'PACS', [{ SeriesInstanceUID: '1.2' }, { SeriesInstanceUID: '1.3' }]),
    'POST',
    '/modalities/PACS/move',
    '',
    { Level: 'Series', Resources: [{ SeriesInstanceUID: '1.2' }, { SeriesInstanceUID: '1.3' }], Synchronous: false },
    'job-7',
  ],
  [
    'wadoRsRetrieve',
    () => api.wadoRsRetrieve('web', [{ Study: '1.2.3' }]),
    'POST',
    '/dicom-web/servers/web/retrieve',
    '',
    { Resources: [{ Study: '1.2.3' }], Asynchronous: true },
    'job-7',
  ],
  [
    'sendToDicomWebServer',
    () => api.sendToDicomWebServer(['s1', 's2'], 'web'),
    'POST',
    '/dicom-web/servers/web/stow',
    '',
    { Resources: ['s1', 's2'], Synchronous: false },
    'job-7',
  ],
  [
    'sendToMorvanePeer',
    () => api.sendToMorvanePeer(['s1'], 'peer'),
    'POST',
    '/peers/peer/store',
    '',
    { Resources: ['s1'], Synchronous: false },
    'job-7',
  ],
  [
    'sendToMorvanePeerWithPeerAccelerator',
    () => api.sendToMorvanePeerWithPeerAccelerator([{ Level: 'Study', ID: 's1' }], 'peer'),
    'POST',
    '/peer-accelerator/send',
    '',
    { Resources: [{ Level: 'Study', ID: 's1' }], Compression: 'gzip', Peer: 'peer', Synchronous: false },
    'job-7',
  ],
  [
    'sendToDicomModality',
    () => api.sendToDicomModality(['s1'], 'PACS'),
    'POST',
    '/modalities/PACS/store',
    '',
    { Resources: ['s1'], Synchronous: false },
    'job-7',
  ],
  ['getJobStatus', () => api.getJobStatus('job-7'), 'GET', '/jobs/job-7', '', '', ANSWER],
  ['deleteResource by level', () => api.deleteResource('series', 'se1'), 'DELETE', '/series/se1', '', '', undefined],
  ['deleteResources', () => api.deleteResources(['s1', 'i1']), 'POST', '/tools/bulk-delete', '', { Resources: ['s1', 'i1'] }, undefined],
  [
    'anonymizeResource with defaults',
    () => api.anonymizeResource('study', 's1'),
    'POST',
    '/studies/s1/anonymize',
    '',
    { Replace: {}, Remove: [], KeepSource: true, Force: true, Synchronous: false },
    'job-7',
  ],
  [
    'anonymizeResource with tags',
    () => api.anonymizeResource('patient', 'p1', { PatientName: 'Anon' }, ['PatientBirthDate']),
    'POST',
    '/patients/p1/anonymize',
    '',
    { Replace: { PatientName: 'Anon' }, Remove: ['PatientBirthDate'], KeepSource: true, Force: true, Synchronous: false },
    'job-7',
  ],
  [
    'modifyResource with defaults',
    () => api.modifyResource('instance', 'i1', undefined, undefined, undefined, true),
    'POST',
    '/instances/i1/modify',
    '',
    { Replace: {}, Remove: [], Keep: [], KeepSource: true, KeepLabels: true, Force: true, Synchronous: false },
    'job-7',
  ],
  [
    'modifyResource with tags',
    () => api.modifyResource('series', 'se1', { SeriesDescription: 'x' }, ['BodyPartExamined'], ['SeriesInstanceUID'], false),
    'POST',
    '/series/se1/modify',
    '',
    {
      Replace: { SeriesDescription: 'x' },
      Remove: ['BodyPartExamined'],
      Keep: ['SeriesInstanceUID'],
      KeepSource: false,
      KeepLabels: true,
      Force: true,
      Synchronous: false,
    },
    'job-7',
  ],
  [
    'mergeSeriesInExistingStudy',
    () => api.mergeSeriesInExistingStudy(['se1'], 's2', false),
    'POST',
    '/studies/s2/merge',
    '',
    { Resources: ['se1'], KeepSource: false, Synchronous: false },
    'job-7',
  ],
  [
    'createDicom',
    () => api.createDicom('s1', 'data:application/pdf;base64,JVBERi0=', { SeriesDescription: 'Report' }),
    'POST',
    '/tools/create-dicom',
    '',
    { Parent: 's1', Tags: { SeriesDescription: 'Report' }, Content: 'data:application/pdf;base64,JVBERi0=' },
    ANSWER,
  ],
  ['getLabels', () => api.getLabels('s1'), 'GET', '/studies/s1/labels', '', '', ANSWER],
  ['addLabel answers the label', () => api.addLabel('s1', 'urgent'), 'PUT', '/studies/s1/labels/urgent', '', '', 'urgent'],
  ['removeLabel answers the label', () => api.removeLabel('s1', 'urgent'), 'DELETE', '/studies/s1/labels/urgent', '', '', 'urgent'],
  ['parseToken', () => api.parseToken('token', 'abc'), 'POST', '/auth/tokens/decode', '', { TokenKey: 'token', TokenValue: 'abc' }, ANSWER],
  ['getPermissionsList', () => api.getPermissionsList(), 'GET', '/auth/settings/permissions', '', '', ANSWER],
  ['getRolesConfig', () => api.getRolesConfig(), 'GET', '/auth/settings/roles', '', '', ANSWER],
  [
    'setRolesConfig sends the whole document',
    () => api.setRolesConfig({ roles: { doctor: { permissions: ['all'] } }, 'available-labels': [] }),
    'PUT',
    '/auth/settings/roles',
    '',
    { roles: { doctor: { permissions: ['all'] } }, 'available-labels': [] },
    undefined,
  ],
]

describe('requests of the client', () => {
  it.each(CASES)('%s', async (_name, call, method, path, query, body, result) => {
    page.server.answerWith(() => ({ json: ANSWER }))
    expect(await call()).toEqual(result)
    expect(page.server.requests).toHaveLength(1)
    const [request] = page.server.requests
    expect({ method: request.method, path: request.path, query: request.query }).toEqual({ method, path, query })
    if (typeof body === 'string') {
      expect(request.body).toBe(body)
    } else {
      expect(request.headers['content-type']).toMatch(/^application\/json/)
      expect(request.json()).toEqual(body)
    }
  })

  it('uploads a file as its raw bytes', async () => {
    const bytes = new Uint8Array([0x44, 0x49, 0x43, 0x4d, 0x00, 0xff])
    page.server.answerWith(() => ({ json: { ParentStudy: 's1' } }))
    expect(await api.uploadFile(bytes)).toEqual({ ParentStudy: 's1' })
    const [request] = page.server.requests
    expect([request.method, request.path, request.headers['content-type']]).toEqual(['POST', '/instances', 'application/octet-stream'])
    expect(Number(request.headers['content-length'])).toBe(bytes.length)
  })

  it('passes a failure of the host on to the caller', async () => {
    page.server.answerWith(() => ({ status: 403, json: { Message: 'forbidden' } }))
    await expect(api.loadMorvanePeers()).rejects.toMatchObject({ response: { status: 403 } })
    await expect(api.sendToMorvanePeer(['s1'], 'peer')).rejects.toMatchObject({ response: { status: 403 } })
  })
})
