import { describe, expect, it } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { SourceType } from '../store/sourceType.js'
import { sendMenus, startRetrieve, startSend, transferResourceSet } from './transfers.js'

// The host is a recording server: each request is kept, and every job-starting route answers
// a job id.
const page = pageWithServer()
const answerJobs = () => page.server.answerWith(() => ({ json: { ID: 'job-7' } }))
const onlyRequest = () => {
  expect(page.server.requests).toHaveLength(1)
  const [request] = page.server.requests
  return { method: request.method, path: decodeURIComponent(request.path), body: request.json() }
}

const SELECTED = [
  { ID: 'st-1', MainDicomTags: { StudyInstanceUID: '1.1' }, PatientMainDicomTags: { PatientID: 'P1' } },
  { ID: 'st-2', MainDicomTags: { StudyInstanceUID: '1.2' }, PatientMainDicomTags: { PatientID: 'P2' } },
]
const TAGS = {
  patientMainDicomTags: { PatientID: 'P1' },
  studyMainDicomTags: { StudyInstanceUID: '1.1' },
  seriesMainDicomTags: { SeriesInstanceUID: '1.1.5' },
  // as the instance details give them: the host's record of each tag
  instanceTags: { '0008,0018': { Name: 'SOPInstanceUID', Type: 'String', Value: '1.1.5.9' } },
}

describe('sending to other nodes', () => {
  it.each([
    [
      'peer, one series',
      'peer',
      { level: 'series', resourceId: 'se-1' },
      'POST /peers/north/store',
      { Resources: ['se-1'], Synchronous: false },
      'Send to Peer (north)',
    ],
    [
      'peer accelerator, selection',
      'peer-accelerator',
      { level: 'bulk', selectedStudies: SELECTED },
      'POST /peer-accelerator/send',
      {
        Resources: [
          { Level: 'Study', ID: 'st-1' },
          { Level: 'Study', ID: 'st-2' },
        ],
        Compression: 'gzip',
        Peer: 'north',
        Synchronous: false,
      },
      'Transfer to Peer (north)',
    ],
    [
      'DICOMweb, one instance',
      'dicom-web',
      { level: 'instance', resourceId: 'in-1' },
      'POST /dicom-web/servers/north/stow',
      { Resources: ['in-1'], Synchronous: false },
      'Send to DicomWeb (north)',
    ],
    [
      'DICOM modality, selection',
      'dicom',
      { level: 'bulk', selectedStudies: SELECTED },
      'POST /modalities/north/store',
      { Resources: ['st-1', 'st-2'], Synchronous: false },
      'Send to DICOM (north)',
    ],
  ])('%s', async (_name, kind, context, route, body, jobName) => {
    answerJobs()
    expect(await startSend(context, kind, 'north')).toEqual({ jobId: 'job-7', name: jobName })
    const request = onlyRequest()
    expect(`${request.method} ${request.path}`).toBe(route)
    expect(request.body).toEqual(body)
  })

  it('rejects when the host refuses, so that no job is added', async () => {
    page.server.answerWith(() => ({ status: 403, json: {} }))
    await expect(startSend({ level: 'study', resourceId: 'st-1' }, 'peer', 'north')).rejects.toMatchObject({ response: { status: 403 } })
  })

  it('lists each kind of target under its own title', () => {
    const menus = sendMenus({ peers: ['a', 'b'], plugins: { 'peer-accelerator': {} }, dicomWebServers: [], dicomModalities: ['m'] })
    expect(menus).toEqual([
      { kind: 'peer', titleKey: 'send_to.morvane_peer', targets: ['a', 'b'] },
      { kind: 'peer-accelerator', titleKey: 'send_to.peer-accelerator', targets: ['a', 'b'] },
      { kind: 'dicom', titleKey: 'send_to.dicom', targets: ['m'] },
    ])
  })

  it('capitalises the level of a single resource for the accelerator', () => {
    expect(transferResourceSet({ level: 'instance', resourceId: 'in-1' })).toEqual([{ Level: 'Instance', ID: 'in-1' }])
  })
})

describe('retrieving from remote nodes into the host', () => {
  const fromModality = (changes) => ({ sourceType: SourceType.REMOTE_DICOM, remoteSource: 'pacs', ownAet: 'LUMORA', ...TAGS, ...changes })
  const fromDicomWeb = (changes) => ({ sourceType: SourceType.REMOTE_DICOM_WEB, remoteSource: 'web', ...TAGS, ...changes })

  it.each([
    [
      'DICOM, selection',
      fromModality({ level: 'bulk', selectedStudies: SELECTED }),
      '/modalities/pacs/move',
      {
        Level: 'Study',
        Resources: [
          { StudyInstanceUID: '1.1', PatientID: 'P1' },
          { StudyInstanceUID: '1.2', PatientID: 'P2' },
        ],
        TargetAet: 'LUMORA',
        Synchronous: false,
      },
      'Retrieve 2 studies from (pacs)',
    ],
    [
      'DICOM, study',
      fromModality({ level: 'study' }),
      '/modalities/pacs/move',
      { Level: 'Study', Resources: [{ StudyInstanceUID: '1.1', PatientID: 'P1' }], TargetAet: 'LUMORA', Synchronous: false },
      'Retrieve study from (pacs)',
    ],
    [
      'DICOM, series',
      fromModality({ level: 'series' }),
      '/modalities/pacs/move',
      {
        Level: 'Series',
        Resources: [{ StudyInstanceUID: '1.1', PatientID: 'P1', SeriesInstanceUID: '1.1.5' }],
        TargetAet: 'LUMORA',
        Synchronous: false,
      },
      'Retrieve series from (pacs)',
    ],
    [
      'DICOM, instance',
      fromModality({ level: 'instance' }),
      '/modalities/pacs/move',
      {
        Level: 'Instance',
        Resources: [{ StudyInstanceUID: '1.1', PatientID: 'P1', SeriesInstanceUID: '1.1.5', SOPInstanceUID: '1.1.5.9' }],
        TargetAet: 'LUMORA',
        Synchronous: false,
      },
      'Retrieve instance from (pacs)',
    ],
    [
      'DICOM, instance whose tags are plain values',
      fromModality({ level: 'instance', instanceTags: { '0008,0018': '1.1.5.9' } }),
      '/modalities/pacs/move',
      {
        Level: 'Instance',
        Resources: [{ StudyInstanceUID: '1.1', PatientID: 'P1', SeriesInstanceUID: '1.1.5', SOPInstanceUID: '1.1.5.9' }],
        TargetAet: 'LUMORA',
        Synchronous: false,
      },
      'Retrieve instance from (pacs)',
    ],
    [
      'DICOMweb, selection',
      fromDicomWeb({ level: 'bulk', selectedStudies: SELECTED }),
      '/dicom-web/servers/web/retrieve',
      { Resources: [{ Study: '1.1' }, { Study: '1.2' }], Asynchronous: true },
      'Retrieve study from (web)',
    ],
    [
      'DICOMweb, series',
      fromDicomWeb({ level: 'series' }),
      '/dicom-web/servers/web/retrieve',
      { Resources: [{ Study: '1.1', Series: '1.1.5' }], Asynchronous: true },
      'Retrieve series from (web)',
    ],
    [
      'DICOMweb, instance without tags: its row identifier',
      fromDicomWeb({ level: 'instance', instanceTags: undefined, resourceId: '1.1.5.10' }),
      '/dicom-web/servers/web/retrieve',
      { Resources: [{ Study: '1.1', Series: '1.1.5', Instance: '1.1.5.10' }], Asynchronous: true },
      'Retrieve instance from (web)',
    ],
  ])('%s', async (_name, context, route, body, jobName) => {
    answerJobs()
    expect(await startRetrieve(context)).toEqual({ jobId: 'job-7', name: jobName })
    const request = onlyRequest()
    expect(request.path).toBe(route)
    expect(request.body).toEqual(body)
  })
})
