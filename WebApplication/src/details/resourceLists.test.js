import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { SourceType } from '../store/sourceType.js'
import { loadInstances, loadInstanceTags, loadSeries } from './resourceLists.js'

const page = pageWithServer()
afterEach(() => vi.restoreAllMocks())

const LOCAL = { sourceType: SourceType.LOCAL_MORVANE }
const PACS = { sourceType: SourceType.REMOTE_DICOM, remoteSource: 'PACS' }
const WEB = { sourceType: SourceType.REMOTE_DICOM_WEB, remoteSource: 'web', limit: 40 }
const study = { StudyInstanceUID: '1.2.3' }
const patient = { PatientID: 'P1' }
const seriesTags = { SeriesInstanceUID: '1.2.3.4' }

const seriesNumbers = (list) => list.map((record) => record.MainDicomTags.SeriesNumber)

// A C-FIND through the host: the query is created, then its answers are read.
function answerRemoteQuery(answers) {
  page.server.answerWith((request) => (request.path.endsWith('/query') ? { json: { ID: 'q1' } } : { json: answers }))
}

describe('series of a study', () => {
  it('lists local series by series number read as an integer', async () => {
    page.server.answerWith(() => ({
      json: ['10', '2', ' 1', '', '3'].map((number, index) => ({
        ID: `s${index}`,
        MainDicomTags: { SeriesNumber: number },
        Instances: [],
      })),
    }))
    expect(seriesNumbers(await loadSeries(LOCAL, 'st1', study, patient))).toEqual([' 1', '2', '3', '10', ''])
    expect(page.server.requests[0].path).toBe('/studies/st1/series')
  })

  it('asks a modality for the series of the study and names each by its UID', async () => {
    answerRemoteQuery([
      { SeriesInstanceUID: '9.2', SeriesNumber: '12', Modality: 'CT' },
      { SeriesInstanceUID: '9.1', SeriesNumber: '3', Modality: 'CT' },
    ])
    const series = await loadSeries(PACS, '1.2.3', study, patient)
    expect(series.map((record) => record.ID)).toEqual(['9.1', '9.2'])
    expect(series[0].MainDicomTags).toEqual({ SeriesInstanceUID: '9.1', SeriesNumber: '3', Modality: 'CT' })
    expect(page.server.requests[0].path).toBe('/modalities/PACS/query')
    expect(page.server.requests[0].json()).toEqual({
      Level: 'Series',
      Query: {
        StudyInstanceUID: '1.2.3',
        PatientID: 'P1',
        NumberOfSeriesRelatedInstances: '',
        Modality: '',
        SeriesDescription: '',
        SeriesNumber: '',
      },
    })
  })

  it('asks a DICOMweb server without the patient identifier', async () => {
    page.server.answerWith(() => ({ json: [{ '0020000E': { Name: 'SeriesInstanceUID', Value: '9.1' } }] }))
    const series = await loadSeries(WEB, '1.2.3', study, patient)
    expect(series.map((record) => record.ID)).toEqual(['9.1'])
    const { Uri, Arguments } = page.server.requests[0].json()
    expect(Uri).toBe('/studies/1.2.3/series')
    expect(Arguments).not.toHaveProperty('PatientID')
    expect(Arguments).toMatchObject({ Modality: '', SeriesNumber: '', NumberOfSeriesRelatedInstances: '', limit: '40' })
  })

  it.each([
    { name: 'a modality that fails', source: PACS, answer: () => ({ status: 500, json: { Message: 'peer down' } }) },
    {
      name: 'a modality answering an object',
      source: PACS,
      answer: (request) => ({ json: request.path.endsWith('/query') ? { ID: 'q' } : { Error: 'x' } }),
    },
    { name: 'a DICOMweb server that fails', source: WEB, answer: () => ({ status: 502, json: {} }) },
    { name: 'the local archive failing', source: LOCAL, answer: () => ({ status: 500, json: {} }) },
  ])('gives an empty list for $name', async ({ source, answer }) => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    page.server.answerWith(answer)
    expect(await loadSeries(source, 'st1', study, patient)).toEqual([])
    expect(await loadInstances(source, 'se1', seriesTags, study, patient)).toEqual([])
  })
})

describe('instances of a series', () => {
  it('lists local instances by their index in the series', async () => {
    page.server.answerWith(() => ({
      json: [
        { ID: 'c', IndexInSeries: 10 },
        { ID: 'a', IndexInSeries: 2 },
        { ID: 'b', IndexInSeries: 3 },
      ],
    }))
    expect((await loadInstances(LOCAL, 'se1', seriesTags, study, patient)).map((record) => record.ID)).toEqual(['a', 'b', 'c'])
    expect(page.server.requests[0].path).toBe('/series/se1/instances')
  })

  it('asks a modality for the instances with the study, patient and series', async () => {
    answerRemoteQuery([{ SOPInstanceUID: '7.1', InstanceNumber: '1' }])
    const instances = await loadInstances(PACS, '1.2.3.4', seriesTags, study, patient)
    expect(instances).toEqual([{ ID: '7.1', MainDicomTags: { SOPInstanceUID: '7.1', InstanceNumber: '1' } }])
    expect(page.server.requests[0].json()).toEqual({
      Level: 'Instance',
      Query: {
        StudyInstanceUID: '1.2.3',
        PatientID: 'P1',
        SeriesInstanceUID: '1.2.3.4',
        SOPInstanceUID: '',
        InstanceNumber: '',
        NumberOfFrames: '',
      },
    })
  })
})

describe('tags of an instance', () => {
  it('reads the tags and the header of a local instance', async () => {
    page.server.answerWith((request) => ({
      json: request.path.endsWith('/header')
        ? { '0002,0010': { Name: 'TransferSyntaxUID', Type: 'String', Value: '1.2.840.10008.1.2.1' } }
        : { '0010,0010': { Name: 'PatientName', Type: 'String', Value: 'DOE^JANE' } },
    }))
    const { header, tags } = await loadInstanceTags(LOCAL, 'i1')
    expect(header['0002,0010'].Value).toBe('1.2.840.10008.1.2.1')
    expect(tags['0010,0010'].Value).toBe('DOE^JANE')
    expect(page.server.requests.map((request) => request.path).sort()).toEqual(['/instances/i1/header', '/instances/i1/tags'])
  })

  it('leaves both empty when a request fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    page.server.answerWith((request) => (request.path.endsWith('/header') ? { status: 404, json: {} } : { json: { a: 1 } }))
    expect(await loadInstanceTags(LOCAL, 'i1')).toEqual({ header: {}, tags: {} })
  })

  it.each([
    {
      name: "a modality's instance shows only its UID",
      source: PACS,
      tags: { '0008,0018': { Name: 'SOPInstanceUID', Type: 'String', Value: '7.1' } },
    },
    { name: 'a DICOMweb instance shows no tags', source: WEB, tags: {} },
  ])('$name, without asking anything', async ({ source, tags }) => {
    expect(await loadInstanceTags(source, '7.1')).toEqual({ header: {}, tags })
    expect(page.server.requests).toEqual([])
  })
})
