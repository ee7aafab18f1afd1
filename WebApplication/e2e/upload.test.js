import assert from 'node:assert/strict'
import { rmSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { accessibilityViolations } from './support/accessibility.js'
import { launchBrowser, openPage } from './support/browser.js'
import { freePort, startDevHost } from './support/devHost.js'
import { sideMenu, until, waitForShell } from './support/shell.js'
import { makeUploadFixtures } from './support/uploadFixtures.js'

// Uploading through the side menu's panel into an empty dev host, as a user picks or drops
// files: the reports, their error dialogs and study lines, and the list that takes the studies.

let browser
let fixtures
let host
before(async () => {
  browser = await launchBrowser()
  fixtures = await makeUploadFixtures()
  host = await startDevHost({ sampleData: false, lumora: { UiOptions: { EnableUpload: true } } })
})
after(async () => {
  await browser?.close()
  await host?.stop()
  if (fixtures) {
    rmSync(fixtures.folder, { recursive: true, force: true })
  }
})

async function openUploadPanel(hash = '') {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 900 })
  await opened.page.goto(host.appUrl + hash)
  await waitForShell(opened.page)
  await sideMenu(opened.page).getByRole('button', { name: 'Upload' }).click()
  await opened.page.locator('.upload-drop-zone').waitFor()
  return opened
}

// The newest report, once its upload has ended; with what its bar and header show.
async function finishedReport(page) {
  const report = page.locator('.upload-report').first()
  await report.waitFor()
  const id = await report.getAttribute('data-report-id')
  const finished = page.locator(`.upload-report[data-report-id="${id}"][aria-busy="false"]`)
  await finished.waitFor({ timeout: 60000 })
  const bar = await finished
    .locator('[data-part]')
    .evaluateAll((parts) => Object.fromEntries(parts.map((part) => [part.dataset.part, Number(part.getAttribute('aria-valuenow'))])))
  const title = (await finished.locator('.upload-report-title').textContent()).trim()
  const lines = await finished.locator('.upload-report-study').allTextContents()
  return { report: finished, bar, title, lines }
}

// The rows of the error dialog, opened from the report and closed again.
async function errorRows(page, report) {
  await report.getByRole('button', { name: 'Show errors' }).click()
  const dialog = page.locator('.upload-errors-dialog.show')
  await dialog.waitFor()
  assert.equal((await dialog.locator('.modal-title').textContent()).trim(), 'Upload error report')
  assert.deepEqual(await dialog.locator('thead th').allTextContents(), ['File', 'Error'])
  const rows = await dialog.locator('tbody tr').evaluateAll((found) => found.map((row) => [...row.cells].map((cell) => cell.textContent)))
  await dialog.getByRole('button', { name: 'Close' }).last().click()
  await dialog.waitFor({ state: 'hidden' })
  return rows
}

const studyRows = (page, description) =>
  page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: description }) })

describe('uploading', () => {
  test('several files chosen with the file chooser are stored and reported under their study', async () => {
    const { page, context } = await openUploadPanel()
    await page.locator('.upload-files-input').setInputFiles(fixtures.looseFiles)
    const { report, bar, title, lines } = await finishedReport(page)
    assert.equal(title, 'Upload 3 files')
    assert.deepEqual(bar, { success: 100 })
    assert.equal(await report.getByRole('button', { name: 'Show errors' }).count(), 0)
    assert.deepEqual(lines, ['Smith^John - Brain MRI'])
    assert.equal(await page.locator('.upload-files-input').evaluate((input) => input.files.length), 0, 'the chooser is emptied')
    await context.close()
  })

  test('a folder with a DICOMDIR and ten files of one study: ten stored, the index skipped, the study listed', async () => {
    const { page, context } = await openUploadPanel()
    assert.equal(await studyRows(page, 'Chest CT').count(), 0)
    await page.locator('.upload-folder-input').setInputFiles(fixtures.studyFolder)
    const { report, bar, title, lines } = await finishedReport(page)
    assert.equal(title, 'Upload 11 files')
    assert.deepEqual(bar, { success: 91, skipped: 9 })
    assert.deepEqual(lines, ['Dupont^Émilie - Chest CT'])
    assert.deepEqual(await errorRows(page, report), [['one-study/DICOMDIR', 'skipped']])
    await studyRows(page, 'Chest CT').waitFor()
    const instances = await (await fetch(`${host.baseUrl}/statistics`)).json()
    assert.ok(instances.CountInstances >= 10)
    await context.close()
  })

  test('a ZIP of DICOM files counts as one stored file and names its study', async () => {
    const { page, context } = await openUploadPanel()
    await page.locator('.upload-files-input').setInputFiles(fixtures.dicomZip)
    const { bar, title, lines } = await finishedReport(page)
    assert.equal(title, 'Upload 1 files')
    assert.deepEqual(bar, { success: 100 })
    assert.deepEqual(lines, ['Smith^John - Brain MRI'])
    await context.close()
  })

  test('a ZIP without DICOM content and a file that is not DICOM fail with their reasons, and the upload goes on', async () => {
    const { page, context } = await openUploadPanel()
    await page.locator('.upload-files-input').setInputFiles([fixtures.emptyZip, fixtures.notDicom, fixtures.looseFiles[0]])
    const { report, bar, lines } = await finishedReport(page)
    assert.deepEqual(bar, { success: 33, failed: 67 })
    assert.deepEqual(lines, ['Smith^John - Brain MRI'])
    const rows = await errorRows(page, report)
    // The ZIP's refused entry is listed under the ZIP, with the host's reason for it.
    assert.deepEqual(
      rows.map(([file]) => file),
      ['no-dicom.zip/readme.txt', 'notes.txt'],
    )
    assert.match(rows[0][1], /Not a DICOM file/)
    const refusal = await fetch(`${host.baseUrl}/instances`, { method: 'POST', body: 'these are notes, not an image\n' })
    assert.equal(refusal.status, 400)
    assert.equal(rows[1][1], (await refusal.json()).Message, "the host's own reason")
    await context.close()
  })

  test('a report card, its bar and its error dialog meet the accessibility rules', async () => {
    const { page, context } = await openUploadPanel()
    await page.locator('.upload-files-input').setInputFiles([fixtures.notDicom, fixtures.looseFiles[0]])
    const { report } = await finishedReport(page)
    assert.deepEqual(await accessibilityViolations(page, '.upload-handler'), [], 'axe-core on the upload panel')
    const parts = await report.getByRole('progressbar').evaluateAll((bars) => bars.map((bar) => bar.getAttribute('aria-label')))
    assert.deepEqual(parts, ['Upload 2 files', 'Upload 2 files'], 'each part of the bar is named after its upload')
    await report.getByRole('button', { name: 'Show errors' }).click()
    await page.locator('.upload-errors-dialog.show').waitFor()
    // faded in: axe reads the colours as they show
    await until(page, 'the dialog opened', () => getComputedStyle(document.querySelector('.upload-errors-dialog.show')).opacity === '1')
    assert.deepEqual(await accessibilityViolations(page, '.upload-errors-dialog.show'), [], 'axe-core on the error dialog')
    await context.close()
  })

  test('a drop of a folder tree and a file uploads every file found, each study once', async () => {
    const { page, context } = await openUploadPanel()
    const zone = await page.locator('.upload-drop-zone').boundingBox()
    const cdp = await context.newCDPSession(page)
    const data = { items: [], files: [fixtures.droppedFolder, fixtures.droppedFile], dragOperationsMask: 1 }
    const at = { x: zone.x + zone.width / 2, y: zone.y + zone.height / 2 }
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', { type, ...at, data })
    }
    const { bar, title, lines } = await finishedReport(page)
    assert.equal(title, `Upload ${fixtures.droppedFolderFiles + 1} files`)
    assert.deepEqual(bar, { success: 100 })
    assert.deepEqual([...lines].sort(), ['Müller^Jürgen - Abdominal ultrasound', 'Παπαδόπουλος^Νίκος - Whole body follow-up'])
    await context.close()
  })

  test('a drop of text, without any file, makes no report', async () => {
    const { page, context } = await openUploadPanel()
    const zone = await page.locator('.upload-drop-zone').boundingBox()
    const cdp = await context.newCDPSession(page)
    const at = { x: zone.x + zone.width / 2, y: zone.y + zone.height / 2 }
    const drop = async (data) => {
      for (const type of ['dragEnter', 'dragOver', 'drop']) {
        await cdp.send('Input.dispatchDragEvent', { type, ...at, data: { dragOperationsMask: 1, ...data } })
      }
    }
    await drop({ items: [{ mimeType: 'text/plain', data: 'a few words' }] })
    await drop({ items: [], files: [fixtures.droppedFile] })
    const { title } = await finishedReport(page)
    assert.equal(title, 'Upload 1 files')
    assert.equal(await page.locator('.upload-report').count(), 1, 'only the drop with a file has a report')
    await context.close()
  })

  test('the line of an uploaded study leads to that study in the list, unfolded', async () => {
    const { page, context } = await openUploadPanel()
    await page.locator('.upload-files-input').setInputFiles(fixtures.looseFiles.slice(0, 1))
    const { report } = await finishedReport(page)
    await report.getByRole('link', { name: 'Smith^John - Brain MRI' }).click()
    await until(page, 'the address of the study', () => window.location.hash.startsWith('#/filtered-studies?StudyInstanceUID='))
    assert.match(await page.evaluate(() => window.location.hash), /^#\/filtered-studies\?StudyInstanceUID=[\d.]+&expand=study$/)
    const group = studyRows(page, 'Brain MRI')
    await group.locator('.study-details').waitFor()
    assert.equal(await page.locator('tbody.study-row-group').count(), 1)
    await context.close()
  })
})

// The list browses a remote DICOM node (a second dev host with the sample studies, reached over
// real DICOM): an upload reports its studies but leaves the remote list as it is.
describe('uploading while the list shows a remote node', () => {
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
      lumora: { UiOptions: { EnableUpload: true, EnableDicomModalities: true, StudyListSearchMode: 'search-button' } },
      host: {
        DicomAet: 'LOCAL',
        DicomPort: localPort,
        DicomServerEnabled: true,
        DicomModalities: { remote: ['REMOTE', '127.0.0.1', remotePort] },
      },
    })
  })
  after(async () => {
    await local?.stop()
    await remote?.stop()
  })

  test('the study line is there and the remote rows stay the remote rows', async () => {
    const opened = await openPage(browser)
    const { page, context } = opened
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(`${local.appUrl}#/filtered-studies?source-type=dicom&remote-source=remote`)
    await page.locator('.study-list-remote-banner').waitFor({ timeout: 15000 })
    await page.getByPlaceholder('John^Doe', { exact: true }).fill('Smith')
    await page.getByRole('button', { name: 'Search', exact: true }).click()
    const smiths = (await (await fetch(`${remote.baseUrl}/studies?expand`)).json()).filter((study) =>
      study.PatientMainDicomTags.PatientName.startsWith('Smith'),
    )
    await until(page, 'the remote Smith studies', (count) => document.querySelectorAll('tr.study-row').length === count, smiths.length)
    const rowsBefore = await page.locator('tr.study-row').allTextContents()

    await sideMenu(page).getByRole('button', { name: 'Upload' }).click()
    await page.locator('.upload-files-input').setInputFiles(fixtures.studyFolder + '/IM000001')
    const { lines } = await finishedReport(page)
    assert.deepEqual(lines, ['Dupont^Émilie - Chest CT'])
    assert.deepEqual(await page.locator('tr.study-row').allTextContents(), rowsBefore)
    await sideMenu(page).locator('.side-bar-count').filter({ hasText: '- / 1' }).waitFor()
    await context.close()
  })
})
