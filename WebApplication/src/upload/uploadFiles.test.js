import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createUploadReport, reportBar } from './uploadReport.js'
import { uploadFiles } from './uploadFiles.js'

// The upload loop over the page's real HTTP client, against a server that answers each file by
// its content the way the host would.
const store = createAppStore()
const page = pageWithServer({ configuration: store.state.configuration })

const instance = (study) => ({ ID: `i-${study}-${Math.random()}`, ParentStudy: study, Status: 'Success' })
const studyRecord = (id) => ({ ID: id, MainDicomTags: { StudyInstanceUID: `1.2.${id.length}` }, PatientMainDicomTags: {} })

// Content of a file -> the host's answer to it.
const HOST_ANSWERS = {
  dicom: { json: instance('s1') },
  zip: { json: [instance('s1'), instance('s2'), instance('s1')] },
  'empty zip': { json: [] },
  'partly refused zip': { json: [instance('s1'), { Status: 'Refused', Entry: 'b/bomb.dcm', Message: 'the entry expands beyond 4 bytes' }] },
  'refused zip': { json: [{ Status: 'Refused', Entry: 'readme.txt', Message: 'Not a DICOM file' }] },
  'not dicom': { status: 400, json: { Message: 'Not a DICOM file', HttpStatus: 400 } },
  'refused bare': { status: 415, json: {} },
  'host fault': { status: 500, json: { Message: 'Internal error', HttpStatus: 500 } },
  unreachable: { drop: true },
}

function answerLikeHost() {
  let inFlight = 0
  let mostInFlight = 0
  page.server.answerWith(async (request) => {
    if (request.method === 'POST' && request.path === '/instances') {
      inFlight++
      mostInFlight = Math.max(mostInFlight, inFlight)
      await new Promise((resolve) => setTimeout(resolve, 5))
      inFlight--
      return HOST_ANSWERS[request.body]
    }
    if (request.path.startsWith('/studies/')) {
      return { json: studyRecord(request.path.split('/')[2]) }
    }
    if (request.path === '/statistics') {
      return { json: { CountStudies: 9 } }
    }
    return { status: 404, json: {} }
  })
  return { mostInFlight: () => mostInFlight }
}

const file = (content, name = `${content}.dcm`) => ({ file: new File([content], name), path: `folder/${name}` })
const requests = (method, prefix) => page.server.requests.filter((r) => r.method === method && r.path.startsWith(prefix))

async function upload(files, sourceType = 'local') {
  store.commit('studies/setStudiesIds', [])
  store.commit('studies/setStudies', [])
  store.commit('studies/setSource', { sourceType })
  const host = answerLikeHost()
  const report = reactive(createUploadReport(0, files.length))
  await uploadFiles(report, files, store)
  return { report, host }
}

describe('counting the files of an upload', () => {
  it.each([
    { name: 'a DICOM file (one instance)', content: 'dicom', counts: [1, 0, 0], message: null, studies: ['s1'] },
    { name: 'an archive of instances of two studies', content: 'zip', counts: [1, 0, 0], message: null, studies: ['s1', 's2'] },
    {
      name: 'an archive without DICOM content',
      content: 'empty zip',
      counts: [0, 1, 0],
      message: 'no valid DICOM files found in zip',
      studies: [],
    },
    {
      name: "an archive with an entry refused, listed with the host's reason",
      content: 'partly refused zip',
      counts: [1, 0, 0],
      entry: 'b/bomb.dcm',
      message: 'the entry expands beyond 4 bytes',
      studies: ['s1'],
    },
    {
      name: 'an archive whose every entry is refused',
      content: 'refused zip',
      counts: [0, 1, 0],
      entry: 'readme.txt',
      message: 'Not a DICOM file',
      studies: [],
    },
    { name: 'a file the host refuses with its reason', content: 'not dicom', counts: [0, 1, 0], message: 'Not a DICOM file', studies: [] },
    { name: 'a refusal without a reason', content: 'refused bare', counts: [0, 1, 0], message: 'error 415', studies: [] },
    { name: 'a host fault, whose text is not shown', content: 'host fault', counts: [0, 1, 0], message: 'error 500', studies: [] },
    { name: 'no answer at all', content: 'unreachable', counts: [0, 1, 0], message: 'network error', studies: [] },
  ])('$name', async ({ content, counts, entry, message, studies }) => {
    const { report } = await upload([file(content)])
    expect([report.successCount, report.failedCount, report.skippedCount]).toEqual(counts)
    const path = `folder/${content}.dcm${entry ? `/${entry}` : ''}`
    expect(report.errorMessages).toEqual(message ? [{ path, message }] : [])
    expect(report.uploadedStudiesIds).toEqual(studies)
    expect(Object.keys(report.uploadedStudies)).toEqual(studies)
    expect(requests('GET', '/studies/').map((r) => r.path)).toEqual(studies.map((id) => `/studies/${id}`))
    expect(store.state.studies.studiesIds).toEqual(studies)
  })

  it('skips a folder index without sending it', async () => {
    const { report } = await upload([file('dicom', 'DICOMDIR'), file('dicom')])
    expect([report.successCount, report.failedCount, report.skippedCount]).toEqual([1, 0, 1])
    expect(report.errorMessages).toEqual([{ path: 'folder/DICOMDIR', message: 'skipped' }])
    expect(requests('POST', '/instances')).toHaveLength(1)
    expect(reportBar(report)).toEqual({ success: 50, skipped: 50, failed: 0 })
  })

  it('sends the files one at a time and goes on after failures, fetching each study once', async () => {
    const contents = ['dicom', 'unreachable', 'not dicom', 'zip', 'dicom', 'empty zip']
    const { report, host } = await upload(contents.map((content, index) => file(content, `f${index}`)))
    expect(host.mostInFlight()).toBe(1)
    expect(requests('POST', '/instances').map((r) => r.body)).toEqual(contents)
    expect([report.successCount, report.failedCount, report.skippedCount]).toEqual([3, 3, 0])
    expect(report.errorMessages.map((entry) => entry.path)).toEqual(['folder/f1', 'folder/f2', 'folder/f5'])
    expect(requests('GET', '/studies/').map((r) => r.path)).toEqual(['/studies/s1', '/studies/s2'])
    expect(store.state.studies.studiesIds).toEqual(['s1', 's2'])
    expect(store.state.studies.statistics).toEqual({ CountStudies: 9 })
  })

  it("reads each study with the tags the list's columns ask for", async () => {
    store.commit('configuration/setUiOptions', { StudyListColumns: ['PatientName', 'modalities'] })
    try {
      await upload([file('dicom')])
      expect(requests('GET', '/studies/').map((r) => new URLSearchParams(r.query).get('requestedTags'))).toEqual(['ModalitiesInStudy'])
    } finally {
      store.commit('configuration/setUiOptions', {})
    }
  })

  it('reports the studies but leaves a remote list as it is', async () => {
    const { report } = await upload([file('zip')], 'dicom')
    expect(report.uploadedStudiesIds).toEqual(['s1', 's2'])
    expect(store.state.studies.studiesIds).toEqual([])
    expect(requests('GET', '/statistics').length).toBeGreaterThan(0)
  })
})
