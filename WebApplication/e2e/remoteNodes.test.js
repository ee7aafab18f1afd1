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

// A dev host whose DICOM modality "remote" is a second dev host holding the sample studies:
// browsing the remote node, retrieving from it and sending to it, through real DICOM between
// the two listeners. "broken" is a modality that nobody answers.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

const OPTIONS = { EnableSendTo: true, EnableDicomModalities: true, StudyListSearchMode: 'search-button' }

describe('a remote DICOM node', () => {
  let local
  let remote
  before(async () => {
    const localPort = await freePort()
    const remotePort = await freePort()
    remote = await startDevHost({
      host: {
        DicomAet: 'REMOTE',
        DicomPort: remotePort,
        DicomServerEnabled: true,
        DicomModalities: { local: ['LOCAL', '127.0.0.1', localPort] },
      },
    })
    local = await startDevHost({
      sampleData: false,
      lumora: { UiOptions: OPTIONS },
      host: {
        DicomAet: 'LOCAL',
        DicomPort: localPort,
        DicomServerEnabled: true,
        DicomScuTimeout: 3,
        DicomModalities: { remote: ['REMOTE', '127.0.0.1', remotePort], broken: ['BROKEN', '127.0.0.1', await freePort()] },
      },
    })
  })
  after(async () => {
    await local?.stop()
    await remote?.stop()
  })

  const remoteStudies = async () => (await fetch(`${remote.baseUrl}/studies?expand`)).json()

  const openRemoteList = () => openRemoteStudyList(browser, local.appUrl, 'dicom', 'remote')

  test('lists the remote studies after a search and unfolds one into its series and instances', async () => {
    const { page, context, failedRequests } = await openRemoteList()
    const banner = page.locator('.study-list-remote-banner')
    await banner.waitFor()
    assert.equal(await banner.textContent(), 'You are currently browsing the remote remote DICOM node')
    await page.getByText('Enter a search criteria to show results!').waitFor()

    await searchByPatientName(page, 'Smith')
    const smiths = (await remoteStudies()).filter((study) => study.PatientMainDicomTags.PatientName.startsWith('Smith'))
    await until(page, 'the remote Smith studies', (count) => document.querySelectorAll('tr.study-row').length === count, smiths.length)
    assert.ok(smiths.length > 0)

    // A remote study unfolds into the series found by a second query, each into its instances.
    const { StudyDescription: description } = smiths[0].MainDicomTags
    const study = studyGroup(page, description)
    await study.locator('tr.study-row td.study-cell').first().click()
    await study.locator('.study-details .series-table[aria-busy="false"] tr.series-row').first().waitFor()
    assert.equal(await study.locator('tr.series-row').count(), smiths[0].Series.length)
    await study.locator('tr.series-row').first().click()
    await study.locator('.instance-table[aria-busy="false"] tr.instance-row').first().waitFor()
    assert.ok((await study.locator('tr.instance-row').count()) > 0)
    assert.deepEqual(failedRequests, [])
    await context.close()
  })

  test('retrieves a remote study into the local archive', async () => {
    const { page, context } = await openRemoteList()
    await searchByPatientName(page, 'Smith')
    const [study] = (await remoteStudies()).filter((found) => found.PatientMainDicomTags.PatientName.startsWith('Smith'))
    const uid = study.MainDicomTags.StudyInstanceUID
    assert.deepEqual(await lookup(local, uid), [])

    const group = studyGroup(page, study.MainDicomTags.StudyDescription)
    await group.locator('tr.study-row td.study-cell').first().click()
    await group.locator('.study-details-actions').getByRole('button', { name: 'Retrieve' }).first().click()
    const job = await waitForLastJob(page, 'Success')
    assert.match(await job.locator('.job-item-name').textContent(), /^Retrieve study from \(remote\)$/)
    const [found] = await lookup(local, uid)
    assert.equal(found?.Type, 'Study')
    const instances = await (await fetch(`${local.baseUrl}/studies/${found.ID}/instances`)).json()
    const remoteIds = (await lookup(remote, uid))[0].ID
    const remoteInstances = await (await fetch(`${remote.baseUrl}/studies/${remoteIds}/instances`)).json()
    assert.equal(instances.length, remoteInstances.length)
    await context.close()
  })

  test('retrieves one instance of a remote series, and that instance only', async () => {
    const { page, context, failedRequests } = await openRemoteList()
    await searchByPatientName(page, 'Dupont')
    const [study] = (await remoteStudies()).filter((found) => found.PatientMainDicomTags.PatientName.startsWith('Dupont'))
    const group = studyGroup(page, study.MainDicomTags.StudyDescription)
    await group.locator('tr.study-row td.study-cell').first().click()
    await group.locator('.study-details .series-table[aria-busy="false"] tr.series-row').first().click()
    await group.locator('.instance-table[aria-busy="false"] tr.instance-row').first().click()
    const details = group.locator('.instance-details[aria-busy="false"]')
    const sopInstanceUid = await details.getAttribute('data-instance-id')
    assert.deepEqual(await lookup(local, sopInstanceUid), [])

    await details.getByRole('button', { name: 'Retrieve' }).click()
    const job = await waitForLastJob(page, 'Success')
    assert.equal(await job.locator('.job-item-name').textContent(), 'Retrieve instance from (remote)')
    const [found] = await lookup(local, sopInstanceUid)
    assert.equal(found?.Type, 'Instance')
    const [localStudy] = await lookup(local, study.MainDicomTags.StudyInstanceUID)
    assert.equal((await (await fetch(`${local.baseUrl}/studies/${localStudy.ID}/instances`)).json()).length, 1)
    assert.deepEqual(failedRequests, [])
    await context.close()
  })

  // A local study of its own: an anonymized copy of one retrieved from the remote node, which
  // the remote node does not hold.
  let copied = null
  const localOnlyStudy = () => {
    copied ??= copyOneStudy()
    return copied
  }
  async function copyOneStudy() {
    const [study] = (await remoteStudies()).filter((found) => found.PatientMainDicomTags.PatientName.startsWith('Smith'))
    const uid = study.MainDicomTags.StudyInstanceUID
    if ((await lookup(local, uid)).length === 0) {
      const moved = await fetch(`${local.baseUrl}/modalities/remote/move`, {
        method: 'POST',
        body: JSON.stringify({ Level: 'Study', Resources: [{ StudyInstanceUID: uid }] }),
      })
      assert.equal(moved.status, 200)
    }
    const [{ ID }] = await lookup(local, uid)
    return anonymizedCopy(local, ID)
  }

  test('sends a local study to the remote node, where it arrives', async () => {
    const uid = await localOnlyStudy()
    assert.deepEqual(await lookup(remote, uid), [])
    const { page, context } = await sendCopyFromStudyList(browser, local.appUrl, 'remote')
    const job = await waitForLastJob(page, 'Success')
    assert.equal(await job.locator('.job-item-name').textContent(), 'Send to DICOM (remote)')
    assert.equal((await lookup(remote, uid))[0]?.Type, 'Study')
    await context.close()
  })

  test('a send to a node that does not answer is shown as failed, with the reason', async () => {
    await localOnlyStudy()
    const { page, context } = await sendCopyFromStudyList(browser, local.appUrl, 'broken')
    const job = await waitForLastJob(page, 'Failure')
    assert.equal(await job.locator('.job-item-name').textContent(), 'Send to DICOM (broken)')
    assert.match(await job.locator('.job-item-reason').textContent(), /C-STORE to BROKEN@127\.0\.0\.1:\d+ failed: .*refused/)
    await context.close()
  })
})
