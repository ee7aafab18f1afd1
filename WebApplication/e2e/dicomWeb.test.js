import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser } from './support/browser.js'
import { freePort, startDevHost } from './support/devHost.js'
import { until } from './support/shell.js'
import {
  anonymizedCopy,
  lookup,
  openRemoteStudyList,
  searchByPatientName,
  sendCopyFromStudyList,
  studyGroup,
  waitForLastJob,
} from './support/sending.js'

// A dev host whose DICOMweb server "web" is a second dev host serving the sample studies over
// DICOMweb: browsing the server, retrieving from it and sending to it, over real HTTP between
// the two hosts. "broken" is a server where nobody listens.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

const OPTIONS = { EnableSendTo: true, StudyListSearchMode: 'search-button' }
const PASSWORD = 'dicomweb-secret-e2e'

describe('a remote DICOMweb server', () => {
  let local
  let remote
  before(async () => {
    remote = await startDevHost({ host: { DicomWeb: { Enable: true } } })
    local = await startDevHost({
      sampleData: false,
      lumora: { UiOptions: OPTIONS },
      host: {
        DicomWeb: {
          Enable: true,
          Servers: {
            web: { Url: `${remote.baseUrl}/dicom-web/`, Username: 'alice', Password: PASSWORD },
            broken: [`http://127.0.0.1:${await freePort()}/dicom-web/`],
          },
        },
      },
    })
  })
  after(async () => {
    await local?.stop()
    await remote?.stop()
  })

  const remoteStudies = async () => (await fetch(`${remote.baseUrl}/studies?expand`)).json()
  const smithStudies = async () => (await remoteStudies()).filter((study) => study.PatientMainDicomTags.PatientName.startsWith('Smith'))

  const instanceUids = async (host, uid) => {
    const [found] = await lookup(host, uid)
    if (!found) {
      return []
    }
    const instances = await (await fetch(`${host.baseUrl}/studies/${found.ID}/instances`)).json()
    return instances.map((instance) => instance.MainDicomTags.SOPInstanceUID).sort()
  }

  const openServerList = () => openRemoteStudyList(browser, local.appUrl, 'dicom-web', 'web')

  test('the side menu lists the server; its studies show after a search and unfold into series and instances', async () => {
    const { page, context, failedRequests } = await openServerList()
    const banner = page.locator('.study-list-remote-banner')
    assert.equal(await banner.textContent(), 'You are currently browsing the web remote DICOMWeb server')
    await page.getByRole('button', { name: 'DICOM-Web Servers' }).click()
    assert.equal(await page.locator('.side-bar-submenu').getByRole('link', { name: 'web', exact: true }).count(), 1)
    await page.getByText('Enter a search criteria to show results!').waitFor()

    await searchByPatientName(page, 'Smith')
    const smiths = await smithStudies()
    assert.ok(smiths.length > 0)
    await until(
      page,
      'the Smith studies of the server',
      (count) => document.querySelectorAll('tr.study-row').length === count,
      smiths.length,
    )

    // The study unfolds into the series of a second query, a series into its instances.
    const [first] = smiths
    const study = studyGroup(page, first.MainDicomTags.StudyDescription)
    await study.locator('tr.study-row td.study-cell').first().click()
    await study.locator('.study-details .series-table[aria-busy="false"] tr.series-row').first().waitFor()
    assert.equal(await study.locator('tr.series-row').count(), first.Series.length)
    const [series] = await (await fetch(`${remote.baseUrl}/studies/${first.ID}/series`)).json()
    const row = study.locator('tr.series-row', { hasText: series.MainDicomTags.SeriesDescription })
    await row.first().click()
    await study.locator('.instance-table[aria-busy="false"] tr.instance-row').first().waitFor()
    assert.equal(await study.locator('tr.instance-row').count(), series.Instances.length)
    assert.deepEqual(failedRequests, [])
    await context.close()
  })

  test('retrieves a study of the server into the local archive, with all its instances', async () => {
    const { page, context } = await openServerList()
    await searchByPatientName(page, 'Smith')
    const [study] = await smithStudies()
    const uid = study.MainDicomTags.StudyInstanceUID
    assert.deepEqual(await lookup(local, uid), [])

    const group = studyGroup(page, study.MainDicomTags.StudyDescription)
    await group.locator('tr.study-row td.study-cell').first().click()
    await group.locator('.study-details-actions').getByRole('button', { name: 'Retrieve' }).first().click()
    const job = await waitForLastJob(page, 'Success')
    assert.equal(await job.locator('.job-item-name').textContent(), 'Retrieve study from (web)')
    assert.deepEqual(await instanceUids(local, uid), await instanceUids(remote, uid))
    await context.close()
  })

  // A local study the server does not hold: an anonymized copy of one of its studies (not a
  // Smith study, which the retrieval expects to be absent), uploaded from its files.
  let copied = null
  const localOnlyStudy = () => {
    copied ??= copyOneStudy()
    return copied
  }
  async function copyOneStudy() {
    const study = (await remoteStudies()).find((found) => !found.PatientMainDicomTags.PatientName.startsWith('Smith'))
    for (const instance of await (await fetch(`${remote.baseUrl}/studies/${study.ID}/instances`)).json()) {
      const file = await (await fetch(`${remote.baseUrl}/instances/${instance.ID}/file`)).arrayBuffer()
      assert.equal((await fetch(`${local.baseUrl}/instances`, { method: 'POST', body: file })).status, 200)
    }
    const [{ ID }] = await lookup(local, study.MainDicomTags.StudyInstanceUID)
    return anonymizedCopy(local, ID)
  }

  test('sends a local study to the server, where it arrives with all its instances', async () => {
    const uid = await localOnlyStudy()
    assert.deepEqual(await lookup(remote, uid), [])
    const { page, context } = await sendCopyFromStudyList(browser, local.appUrl, 'web')
    const job = await waitForLastJob(page, 'Success')
    assert.equal(await job.locator('.job-item-name').textContent(), 'Send to DicomWeb (web)')
    const sent = await instanceUids(local, uid)
    assert.ok(sent.length > 0)
    assert.deepEqual(await instanceUids(remote, uid), sent)
    await context.close()
  })

  test('a send to a server that does not answer is shown as failed, with the reason', async () => {
    await localOnlyStudy()
    const { page, context } = await sendCopyFromStudyList(browser, local.appUrl, 'broken')
    const job = await waitForLastJob(page, 'Failure')
    assert.equal(await job.locator('.job-item-name').textContent(), 'Send to DicomWeb (broken)')
    const reason = await job.locator('.job-item-reason').textContent()
    assert.match(reason, /The DICOMweb server "broken" at http:\/\/127\.0\.0\.1:\d+\/dicom-web\/ cannot be reached/)
    assert.ok(!reason.includes(PASSWORD))
    await context.close()
  })
})
