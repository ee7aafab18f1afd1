import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'

// The dev host's DICOMweb server checked by a client we did not write: the published
// dicomweb-client, run in Chromium on a page of the host itself (the client speaks through the
// browser's XMLHttpRequest), against a host with the sample studies and DicomWeb.Enable.

const require = createRequire(import.meta.url)
const clientScript = require.resolve('dicomweb-client/build/dicomweb-client.js')

const tag = (dataset, key) => dataset[key]?.Value?.[0]
const uidOf = (dataset, key) => tag(dataset, key)
const nameOf = (dataset) => tag(dataset, '00100010')?.Alphabetic

let browser
let host
let page
before(async () => {
  browser = await launchBrowser()
  host = await startDevHost({ host: { DicomWeb: { Enable: true } } })
  ;({ page } = await openPage(browser))
  await page.goto(`${host.baseUrl}/app/explorer.html`)
  await page.addScriptTag({ path: clientScript })
})
after(async () => {
  await browser?.close()
  await host?.stop()
})

// Calls a method of the client in the page; binary answers come back as arrays of bytes.
function client(method, options) {
  return page.evaluate(
    async ({ method, options }) => {
      const dicomWeb = new window.DICOMwebClient.api.DICOMwebClient({ url: `${location.origin}/dicom-web` })
      try {
        const result = await dicomWeb[method](options)
        if (Array.isArray(result) && result.length > 0 && result[0] instanceof ArrayBuffer) {
          return { parts: result.map((part) => Array.from(new Uint8Array(part))) }
        }
        return { result }
      } catch (error) {
        return { status: error.status ?? null, message: String(error) }
      }
    },
    { method, options },
  )
}

async function archive(path, init) {
  const answer = await fetch(`${host.baseUrl}${path}`, init)
  assert.equal(answer.status, 200, `${path} answered ${answer.status}`)
  return answer.json()
}

const find = (query) => archive('/tools/find', { method: 'POST', body: JSON.stringify({ Expand: true, ...query }) })

describe('QIDO-RS searches', () => {
  test('lists every study, with the usual study attributes and the counts of the archive', async () => {
    const { result } = await client('searchForStudies', {})
    const studies = await find({ Level: 'Study' })
    assert.deepEqual(
      result.map((study) => uidOf(study, '0020000D')).sort(),
      studies.map((study) => study.MainDicomTags.StudyInstanceUID).sort(),
    )

    const first = studies[0]
    const answered = result.find((study) => uidOf(study, '0020000D') === first.MainDicomTags.StudyInstanceUID)
    assert.equal(nameOf(answered), first.PatientMainDicomTags.PatientName)
    assert.equal(tag(answered, '00080020'), first.MainDicomTags.StudyDate)
    assert.equal(answered['00080020'].vr, 'DA')
    assert.equal(tag(answered, '00201206'), first.Series.length, 'NumberOfStudyRelatedSeries, as a number')
    assert.equal(tag(answered, '00081190'), `${host.baseUrl}/dicom-web/studies/${first.MainDicomTags.StudyInstanceUID}`)
  })

  const matching = [
    { name: 'a name by wildcard, without regard to case', queryParams: { PatientName: 'smi*' }, names: ['Smith^John'] },
    { name: 'a name by fuzzy matching', queryParams: { PatientName: 'ller', fuzzymatching: true }, names: ['Müller^Jürgen'] },
    { name: 'a date range', queryParams: { StudyDate: '20240301-20241231' }, names: ['Müller^Jürgen', 'Smith^John'] },
    { name: 'a modality of the study', queryParams: { ModalitiesInStudy: 'MR' }, names: ['Smith^John', 'Παπαδόπουλος^Νίκος'] },
    { name: 'a key given as a tag', queryParams: { '00100020': 'LUM-0001' }, names: ['Dupont^Émilie'] },
  ]
  for (const { name, queryParams, names } of matching) {
    test(`matches ${name}`, async () => {
      const { result } = await client('searchForStudies', { queryParams })
      assert.deepEqual(result.map(nameOf).sort(), names)
    })
  }

  test('pages through the studies with limit and offset, in the order of the whole list', async () => {
    const { result: all } = await client('searchForStudies', {})
    const pages = []
    for (let offset = 0; offset < all.length; offset += 3) {
      const { result } = await client('searchForStudies', { queryParams: { limit: 3, offset } })
      assert.ok(result.length <= 3)
      pages.push(...result)
    }
    assert.deepEqual(
      pages.map((study) => uidOf(study, '0020000D')),
      all.map((study) => uidOf(study, '0020000D')),
    )
    const { result: beyond } = await client('searchForStudies', { queryParams: { offset: all.length } })
    assert.deepEqual(beyond, [])
  })

  test('finds the series of a study, matching on their modality', async () => {
    const [study] = await find({ Level: 'Study', Query: { PatientName: 'Παπαδόπουλος*' } })
    const studyInstanceUID = study.MainDicomTags.StudyInstanceUID
    const series = await archive(`/studies/${study.ID}/series`)

    const { result } = await client('searchForSeries', { studyInstanceUID })
    assert.deepEqual(result.map((one) => uidOf(one, '0020000E')).sort(), series.map((one) => one.MainDicomTags.SeriesInstanceUID).sort())
    for (const one of result) {
      const local = series.find((candidate) => candidate.MainDicomTags.SeriesInstanceUID === uidOf(one, '0020000E'))
      assert.equal(tag(one, '00201209'), local.Instances.length, 'NumberOfSeriesRelatedInstances')
      assert.equal(uidOf(one, '0020000D'), studyInstanceUID)
    }

    const { result: mr } = await client('searchForSeries', { studyInstanceUID, queryParams: { Modality: 'MR' } })
    assert.deepEqual(
      mr.map((one) => tag(one, '00080060')),
      ['MR'],
    )
  })

  test('finds series across studies with the attributes of their study', async () => {
    const { result } = await client('searchForSeries', { queryParams: { Modality: 'CT' } })
    assert.deepEqual(result.map(nameOf).sort(), ['Dupont^Émilie', 'Παπαδόπουλος^Νίκος'])
  })

  test('finds the instances of a series and of a study', async () => {
    const [series] = await find({ Level: 'Series', Query: { Modality: 'MR' }, Limit: 1 })
    const instances = await archive(`/series/${series.ID}/instances`)
    const parent = await archive(`/series/${series.ID}/study`)
    const studyInstanceUID = parent.MainDicomTags.StudyInstanceUID
    const seriesInstanceUID = series.MainDicomTags.SeriesInstanceUID

    const { result } = await client('searchForInstances', { studyInstanceUID, seriesInstanceUID })
    assert.deepEqual(result.map((one) => uidOf(one, '00080018')).sort(), instances.map((one) => one.MainDicomTags.SOPInstanceUID).sort())
    assert.ok(result.every((one) => uidOf(one, '0020000E') === seriesInstanceUID && uidOf(one, '0020000D') === studyInstanceUID))

    const { result: ofStudy } = await client('searchForInstances', { studyInstanceUID })
    const studyInstances = await archive(`/studies/${parent.ID}/instances`)
    assert.equal(ofStudy.length, studyInstances.length)

    const { result: limited } = await client('searchForInstances', { queryParams: { limit: 2 } })
    assert.equal(limited.length, 2)
  })

  test('answers a bad search with 400 and says why', async () => {
    const cases = [
      { search: 'studies?NoSuchKey=1', reason: /NoSuchKey/ },
      { search: 'studies?limit=-1', reason: /limit/ },
      { search: 'studies?fuzzymatching=yes', reason: /fuzzymatching/ },
      { search: 'studies?00081199.00081150=1', reason: /sequence/ },
      { search: 'studies/1.2.*/series', reason: /UID/ },
    ]
    for (const { search, reason } of cases) {
      const answer = await fetch(`${host.baseUrl}/dicom-web/${search}`)
      assert.equal(answer.status, 400, search)
      assert.match((await answer.json()).Message, reason, search)
    }
  })
})
