import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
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
before(async () => {
  browser = await launchBrowser()
  host = await startDevHost({ host: { DicomWeb: { Enable: true } } })
})
after(async () => {
  await browser?.close()
  await host?.stop()
})

// A page of the target host with the client loaded (the client then speaks to its own origin).
const pages = new Map()
async function pageOf(target) {
  if (!pages.has(target)) {
    const { page } = await openPage(browser)
    await page.goto(`${target.baseUrl}/app/explorer.html`)
    await page.addScriptTag({ path: clientScript })
    pages.set(target, page)
  }
  return pages.get(target)
}

// Calls a method of the client against the target host. Binary answers come back as the SHA-256
// of each part, a failure as its status and the body the server answered. `datasetBytes` are
// handed to the client as the "datasets" to store.
async function client(method, options, target = host) {
  const page = await pageOf(target)
  return page.evaluate(
    async ({ method, options, url }) => {
      const hex = async (buffer) =>
        Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', buffer)))
          .map((byte) => byte.toString(16).padStart(2, '0'))
          .join('')
      if (options.datasetBytes) {
        options.datasets = options.datasetBytes.map((bytes) => new Uint8Array(bytes).buffer)
        delete options.datasetBytes
      }
      const dicomWeb = new window.DICOMwebClient.api.DICOMwebClient({ url })
      try {
        const result = await dicomWeb[method](options)
        if (result instanceof ArrayBuffer) {
          return { digests: [await hex(result)], sizes: [result.byteLength] }
        }
        if (Array.isArray(result) && result.length > 0 && result[0] instanceof ArrayBuffer) {
          return { digests: await Promise.all(result.map(hex)), sizes: result.map((part) => part.byteLength) }
        }
        return { result }
      } catch (error) {
        const response = error.response instanceof ArrayBuffer ? new TextDecoder().decode(error.response) : error.response
        return { status: error.status ?? null, response, message: String(error) }
      }
    },
    { method, options, url: `${target.baseUrl}/dicom-web` },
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

// The SHA-256 of the stored file of each instance below a resource of the archive.
async function storedDigests(targetHost, level, id) {
  const instances = await (await fetch(`${targetHost.baseUrl}/${level}/${id}/instances`)).json()
  const digests = []
  for (const instance of instances) {
    const bytes = Buffer.from(await (await fetch(`${targetHost.baseUrl}/instances/${instance.ID}/file`)).arrayBuffer())
    digests.push(createHash('sha256').update(bytes).digest('hex'))
  }
  return digests.sort()
}

describe('WADO-RS retrieval', () => {
  test('retrieves a study, a series and an instance as the very files stored', async () => {
    const [study] = await find({ Level: 'Study', Query: { PatientName: 'Παπαδόπουλος*' } })
    const studyInstanceUID = study.MainDicomTags.StudyInstanceUID
    const { digests } = await client('retrieveStudy', { studyInstanceUID })
    assert.deepEqual(digests.sort(), await storedDigests(host, 'studies', study.ID))

    const series = await archive(`/studies/${study.ID}/series`)
    const twoSlices = series.find((one) => one.Instances.length === 2)
    const seriesInstanceUID = twoSlices.MainDicomTags.SeriesInstanceUID
    const { digests: ofSeries } = await client('retrieveSeries', { studyInstanceUID, seriesInstanceUID })
    assert.deepEqual(ofSeries.sort(), await storedDigests(host, 'series', twoSlices.ID))

    const instance = await archive(`/instances/${twoSlices.Instances[1]}`)
    const sopInstanceUID = instance.MainDicomTags.SOPInstanceUID
    const { digests: ofInstance } = await client('retrieveInstance', { studyInstanceUID, seriesInstanceUID, sopInstanceUID })
    const file = Buffer.from(await (await fetch(`${host.baseUrl}/instances/${instance.ID}/file`)).arrayBuffer())
    assert.deepEqual(ofInstance, [createHash('sha256').update(file).digest('hex')])
  })

  test('answers the metadata of a study, its pixel data by reference', async () => {
    const [study] = await find({ Level: 'Study', Query: { PatientName: 'Dupont*' } })
    const studyInstanceUID = study.MainDicomTags.StudyInstanceUID
    const { result } = await client('retrieveStudyMetadata', { studyInstanceUID })
    const instances = await archive(`/studies/${study.ID}/instances`)
    assert.deepEqual(result.map((one) => uidOf(one, '00080018')).sort(), instances.map((one) => one.MainDicomTags.SOPInstanceUID).sort())
    assert.ok(result.every((one) => uidOf(one, '0020000D') === studyInstanceUID))
    assert.equal(nameOf(result[0]), 'Dupont^Émilie')

    const image = result.find((one) => one['7FE00010'])
    assert.ok(image, 'an instance with pixel data')
    const { BulkDataURI } = image['7FE00010']
    assert.ok(BulkDataURI.startsWith(`${host.baseUrl}/dicom-web/studies/${studyInstanceUID}/series/`), BulkDataURI)
    const { sizes } = await client('retrieveBulkData', { BulkDataURI })
    const [rows, columns, bits, samples] = ['00280010', '00280011', '00280100', '00280002'].map((key) => tag(image, key))
    assert.deepEqual(sizes, [rows * columns * (bits / 8) * samples])
  })

  test('answers 404 for UIDs the archive does not hold, 406 for a transfer syntax it does not store', async () => {
    const [study] = await find({ Level: 'Study', Limit: 1 })
    const studyInstanceUID = study.MainDicomTags.StudyInstanceUID
    assert.equal((await client('retrieveStudy', { studyInstanceUID: '1.2.3.4.5.6.7.8.9' })).status, 404)
    assert.equal((await client('retrieveSeries', { studyInstanceUID, seriesInstanceUID: '1.2.3.4.5.6.7.8.9' })).status, 404)
    assert.equal((await client('retrieveStudyMetadata', { studyInstanceUID: '1.2.3.4.5.6.7.8.9' })).status, 404)

    // The server sends the files as stored and transcodes nothing: the sample files are in
    // explicit little endian.
    const accepting = async (syntax) =>
      fetch(`${host.baseUrl}/dicom-web/studies/${studyInstanceUID}`, {
        headers: { Accept: `multipart/related; type="application/dicom"; transfer-syntax=${syntax}` },
      })
    assert.equal((await accepting('*')).status, 200)
    assert.equal((await accepting('1.2.840.10008.1.2.1')).status, 200)
    const refused = await accepting('1.2.840.10008.1.2.4.50')
    assert.equal(refused.status, 406)
    assert.match((await refused.json()).Message, /1\.2\.840\.10008\.1\.2\.4\.50/)
  })
})

// The stored files of the instances of the first host, as lists of bytes.
async function fileBytes(instances) {
  const files = []
  for (const instance of instances) {
    files.push(Array.from(new Uint8Array(await (await fetch(`${host.baseUrl}/instances/${instance.ID}/file`)).arrayBuffer())))
  }
  return files
}

describe('STOW-RS storage', () => {
  let receiver
  before(async () => {
    receiver = await startDevHost({ sampleData: false, host: { DicomWeb: { Enable: true } } })
  })
  after(async () => {
    await receiver?.stop()
  })

  test('stores a study sent by the client; it arrives whole, byte for byte', async () => {
    const [study] = await find({ Level: 'Study', Query: { PatientName: 'Smith*' } })
    const instances = await archive(`/studies/${study.ID}/instances`)
    const { result } = await client('storeInstances', { datasetBytes: await fileBytes(instances) }, receiver)
    const answer = JSON.parse(result)
    assert.equal(answer['00081199'].Value.length, instances.length, 'ReferencedSOPSequence')
    assert.equal(answer['00081198'], undefined, 'no FailedSOPSequence')
    assert.equal(tag(answer, '00081190'), `${receiver.baseUrl}/dicom-web/studies/${study.MainDicomTags.StudyInstanceUID}`)

    const [arrived] = await (
      await fetch(`${receiver.baseUrl}/tools/lookup`, { method: 'POST', body: study.MainDicomTags.StudyInstanceUID })
    ).json()
    assert.equal(arrived.Type, 'Study')
    assert.deepEqual(await storedDigests(receiver, 'studies', arrived.ID), await storedDigests(host, 'studies', study.ID))
  })

  test('refuses instances of another study than the address names, and bodies it cannot read', async () => {
    const [study] = await find({ Level: 'Study', Query: { PatientName: 'Müller*' } })
    const [instance] = await archive(`/studies/${study.ID}/instances`)
    const refused = await client(
      'storeInstances',
      { studyInstanceUID: '1.2.3.4.5.6.7.8.9', datasetBytes: await fileBytes([instance]) },
      receiver,
    )
    assert.equal(refused.status, 409)
    const failed = JSON.parse(refused.response)['00081198'].Value[0]
    assert.equal(tag(failed, '00081155'), instance.MainDicomTags.SOPInstanceUID)
    assert.equal(tag(failed, '00081197'), 0xa900)
    assert.equal(
      (await (await fetch(`${receiver.baseUrl}/tools/lookup`, { method: 'POST', body: study.MainDicomTags.StudyInstanceUID })).json())
        .length,
      0,
    )

    const notMultipart = await fetch(`${receiver.baseUrl}/dicom-web/studies`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/dicom' },
      body: 'x',
    })
    assert.equal(notMultipart.status, 415)
    assert.match((await notMultipart.json()).Message, /multipart\/related/)
    const unfinished = await fetch(`${receiver.baseUrl}/dicom-web/studies`, {
      method: 'POST',
      headers: { 'Content-Type': 'multipart/related; type="application/dicom"; boundary=b' },
      body: '--b\r\nContent-Type: application/dicom\r\n\r\nnot DICOM, and no closing boundary',
    })
    assert.equal(unfinished.status, 400)
    assert.match((await unfinished.json()).Message, /closing boundary/)
  })
})
