import assert from 'node:assert/strict'
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { deflateSync } from 'node:zlib'
import { after, afterEach, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until, waitForShell } from './support/shell.js'

// The modification, anonymization and add-series dialogs against a dev host holding the
// generated data set (four patients, one study each: "Chest CT" of LUM-0001, "Brain MRI" of
// LUM-0002, "Abdominal ultrasound" of LUM-0003, "Whole body follow-up" of LUM-0004 with the
// series "Localizer", "T2 coronal" and "Report"). Each test has a host of its own, and reads the
// archive back through the host's REST API after the dialog is done.

let browser
let host
let files
before(async () => {
  browser = await launchBrowser()
  files = mkdtempSync(join(tmpdir(), 'lumora-e2e-add-series-'))
})
afterEach(async () => {
  await host?.stop()
  host = null
})
after(async () => {
  await browser?.close()
  rmSync(files, { recursive: true, force: true })
})

const OPTIONS = { UiOptions: { EnableModification: true, EnableAnonymization: true, EnableAddSeries: true } }

async function startHost() {
  host = await startDevHost({ lumora: OPTIONS })
  return host
}

async function get(path) {
  const answer = await fetch(`${host.baseUrl}${path}`)
  assert.ok(answer.ok, `GET ${path} answered ${answer.status}`)
  return answer.headers.get('content-type')?.includes('json') ? answer.json() : Buffer.from(await answer.arrayBuffer())
}
const studies = () => get('/studies?expand')
const studyOf = async (description) => (await studies()).find((study) => study.MainDicomTags.StudyDescription === description)
const seriesOf = (study) => get(`/studies/${study.ID}/series`)

async function openList() {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 1000 })
  await opened.page.goto(host.appUrl)
  await waitForShell(opened.page)
  return opened
}

const studyRow = (page, description) =>
  page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: description }) })

async function unfoldStudy(page, description) {
  const group = studyRow(page, description)
  await group.locator('tr.study-row td.study-cell').first().click()
  await group.locator('.study-details .series-table[aria-busy="false"]').waitFor()
  return group
}

async function studyButton(page, description, name) {
  const group = await unfoldStudy(page, description)
  await group.locator('.resource-button-group[data-level="study"]').getByRole('button', { name, exact: true }).click()
}

async function seriesButton(page, studyDescription, seriesDescription, name) {
  const group = await unfoldStudy(page, studyDescription)
  await group.locator('.series-table tr', { hasText: seriesDescription }).first().locator('td').first().click()
  const buttons = group.locator('.resource-button-group[data-level="series"]').first()
  await buttons.waitFor()
  await buttons.getByRole('button', { name, exact: true }).click()
}

const openDialog = (page) => page.locator('.modify-modal.show')
const field = (dialog, tag) => dialog.locator(`tr[data-tag="${tag}"] input`)

// Presses the dialog's main button and waits for the end of its job; answers the dialog.
async function executeAndWait(page) {
  const dialog = openDialog(page)
  await dialog.locator('.modify-execute').click()
  await dialog.locator('.modify-progress[data-state="Success"], .modify-progress[data-state="Failure"]').waitFor({ timeout: 30000 })
  await until(page, 'the dialog is done', () => document.querySelector('.modify-modal.show')?.dataset.step === 'done')
  return dialog
}

const listedDescriptions = (page) => page.locator('tr.study-row').allTextContents()

describe('the modification dialog, study level', () => {
  test("editing a study's tags with new UIDs replaces the study in the archive and in the list", async () => {
    await startHost()
    const before = await studyOf('Brain MRI')
    const { page, context } = await openList()
    await studyButton(page, 'Brain MRI', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="modify-any-tags-in-one-study"] button').click()
    assert.equal(await field(dialog, 'StudyInstanceUID').inputValue(), 'Auto-generated')
    await field(dialog, 'StudyDescription').fill('Brain MRI edited')
    await executeAndWait(page)
    const after = await studyOf('Brain MRI edited')
    assert.ok(after, 'the changed study is stored')
    assert.notEqual(after.MainDicomTags.StudyInstanceUID, before.MainDicomTags.StudyInstanceUID)
    assert.equal((await fetch(`${host.baseUrl}/studies/${before.ID}`)).status, 404, 'the source is gone')
    await dialog.locator('.modal-footer').getByRole('button', { name: 'Close' }).click()
    await until(page, 'the list shows the changed study', () =>
      [...document.querySelectorAll('tr.study-row')].some((row) => row.textContent.includes('Brain MRI edited')),
    )
    assert.equal((await listedDescriptions(page)).filter((text) => /Brain MRI(?! edited)/.test(text)).length, 0)
    await context.close()
  })

  test("editing a study's tags keeping its UIDs changes it in place", async () => {
    await startHost()
    const before = await studyOf('Chest CT')
    const { page, context } = await openList()
    await studyButton(page, 'Chest CT', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="modify-any-tags-in-one-study"] button').click()
    await dialog.locator('input[type="radio"][value="modify-keep-uids"]').check()
    assert.equal(await field(dialog, 'StudyInstanceUID').inputValue(), before.MainDicomTags.StudyInstanceUID)
    assert.ok(await field(dialog, 'StudyInstanceUID').isDisabled())
    await field(dialog, 'StudyDescription').fill('Chest CT kept')
    await executeAndWait(page)
    const after = await studyOf('Chest CT kept')
    assert.equal(after.MainDicomTags.StudyInstanceUID, before.MainDicomTags.StudyInstanceUID)
    assert.equal((await studies()).length, 4)
    await dialog.locator('.modify-show').click()
    await until(
      page,
      'the list filters on the modified study',
      (uid) => decodeURIComponent(location.hash).includes(`StudyInstanceUID=${uid}`),
      before.MainDicomTags.StudyInstanceUID,
    )
    await context.close()
  })

  test("a study attached to another patient takes that patient's tags", async () => {
    await startHost()
    const { page, context } = await openList()
    await studyButton(page, 'Abdominal ultrasound', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="attach-study-to-existing-patient"] button').click()
    await field(dialog, 'PatientID').fill('LUM-0002')
    await executeAndWait(page)
    await dialog.locator('.modal-footer').getByRole('button', { name: 'Close' }).click()
    await until(page, 'the list shows the study under its new patient', () =>
      [...document.querySelectorAll('tr.study-row')].some(
        (row) => row.textContent.includes('Abdominal ultrasound') && row.textContent.includes('LUM-0002'),
      ),
    )
    const moved = await studyOf('Abdominal ultrasound')
    assert.equal(moved.PatientMainDicomTags.PatientID, 'LUM-0002')
    assert.equal(moved.PatientMainDicomTags.PatientName, 'Smith^John')
    const patients = await get('/patients')
    assert.equal(patients.length, 3, 'the emptied patient is gone')
    await context.close()
  })

  test("a patient's tags changed in all its studies", async () => {
    await startHost()
    // a second study of LUM-0002
    const brain = await studyOf('Brain MRI')
    const copy = await fetch(`${host.baseUrl}/studies/${brain.ID}/modify`, {
      method: 'POST',
      body: JSON.stringify({ Replace: { StudyDescription: 'Brain MRI follow-up' }, KeepSource: true, Force: true }),
    })
    assert.ok(copy.ok)
    const { page, context } = await openList()
    await studyButton(page, 'Brain MRI follow-up', 'Modify')
    const dialog = openDialog(page)
    assert.match(await dialog.locator('[data-action="modify-patient-tags-in-all-studies"]').textContent(), /2/)
    await dialog.locator('[data-action="modify-patient-tags-in-all-studies"] button').click()
    await field(dialog, 'PatientName').fill('Smith^Johnny')
    await executeAndWait(page)
    const names = (await studies())
      .filter((study) => study.PatientMainDicomTags.PatientID === 'LUM-0002')
      .map((study) => study.PatientMainDicomTags.PatientName)
    assert.deepEqual(names, ['Smith^Johnny', 'Smith^Johnny'])
    await context.close()
  })

  test('duplicating a study keeps the source', async () => {
    await startHost()
    const source = await studyOf('Chest CT')
    const { page, context } = await openList()
    await studyButton(page, 'Chest CT', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="modify-any-tags-in-one-study"] button').click()
    await dialog.locator('input[type="radio"][value="duplicate"]').check()
    await field(dialog, 'StudyDescription').fill('Chest CT copy')
    await executeAndWait(page)
    assert.ok(await studyOf('Chest CT copy'))
    assert.equal((await get(`/studies/${source.ID}`)).MainDicomTags.StudyDescription, 'Chest CT')
    await dialog.locator('.modal-footer').getByRole('button', { name: 'Close' }).click()
    await until(
      page,
      'the copy is listed beside the source',
      () => [...document.querySelectorAll('tr.study-row')].filter((row) => row.textContent.includes('Chest CT')).length === 2,
    )
    await context.close()
  })

  test('anonymizing a study leaves no original patient name in any of its instances', async () => {
    await startHost()
    const { page, context } = await openList()
    await studyButton(page, 'Chest CT', 'Anonymize')
    const dialog = openDialog(page)
    const patientId = await field(dialog, 'PatientID').inputValue()
    assert.equal(await field(dialog, 'PatientName').inputValue(), `Anonymized ${patientId.slice(0, 8)}`)
    assert.equal(await field(dialog, 'StudyDescription').inputValue(), 'Chest CT')
    await executeAndWait(page)
    const anonymized = (await studies()).find((study) => study.PatientMainDicomTags.PatientID === patientId)
    assert.ok(anonymized)
    const instances = await get(`/studies/${anonymized.ID}/instances`)
    assert.equal(instances.length, 3)
    for (const instance of instances) {
      const tags = await get(`/instances/${instance.ID}/tags?simplify`)
      assert.equal(tags.PatientName, `Anonymized ${patientId.slice(0, 8)}`)
      assert.ok(!JSON.stringify(tags).includes('Dupont'), 'no original name left')
    }
    await context.close()
  })

  test('anonymizing a study with its description removed leaves the anonymized copy without one', async () => {
    await startHost()
    const { page, context } = await openList()
    await studyButton(page, 'Chest CT', 'Anonymize')
    const dialog = openDialog(page)
    const patientId = await field(dialog, 'PatientID').inputValue()
    await dialog.locator('tr[data-tag="StudyDescription"]').getByRole('button', { name: 'Remove tag' }).click()
    const done = await executeAndWait(page)
    assert.equal(await done.locator('.modify-progress').getAttribute('data-state'), 'Success')
    const anonymized = (await studies()).find((study) => study.PatientMainDicomTags.PatientID === patientId)
    assert.ok(anonymized, 'the anonymized copy is stored')
    assert.equal(anonymized.MainDicomTags.StudyDescription ?? '', '')
    await context.close()
  })

  test('a refused precondition sends no request that changes the archive', async () => {
    await startHost()
    const { page, context } = await openList()
    const changing = []
    page.on('request', (request) => {
      if (request.method() === 'POST' && /\/(modify|anonymize|merge)$/.test(new URL(request.url()).pathname)) changing.push(request.url())
    })
    await studyButton(page, 'Brain MRI', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="attach-study-to-existing-patient"] button').click()
    assert.ok(await dialog.locator('.modify-execute').isDisabled(), 'the same patient: nothing to do')
    await field(dialog, 'PatientID').fill('NOBODY')
    await dialog.locator('.modify-execute').click()
    await dialog.locator('.modify-message.alert-danger').waitFor()
    assert.match(await dialog.locator('.modify-message').textContent(), /no patient found with this PatientID/)
    assert.deepEqual(changing, [])
    assert.equal((await studies()).length, 4)
    await context.close()
  })

  test("a job that fails shows the host's error and leaves the list as it was", async () => {
    await startHost()
    const { page, context } = await openList()
    // the whole list first: rows read while it still arrives would not be the list as it was
    await page
      .locator('tr.study-row')
      .nth((await studies()).length - 1)
      .waitFor()
    const rowsBefore = await listedDescriptions(page)
    // the files of the archive become unreadable: the job reading them fails
    removeStoredFiles(join(host.folder, 'storage'))
    await studyButton(page, 'Brain MRI', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="modify-any-tags-in-one-study"] button').click()
    await field(dialog, 'StudyDescription').fill('never stored')
    await executeAndWait(page)
    assert.equal(await dialog.locator('.modify-progress').getAttribute('data-state'), 'Failure')
    assert.ok((await dialog.locator('.modify-job-error').textContent()).trim().length > 0, "the host's error is shown")
    assert.ok(await dialog.locator('.modify-show').isDisabled())
    assert.deepEqual(await listedDescriptions(page), rowsBefore)
    assert.equal(await studyOf('never stored'), undefined)
    await context.close()
  })
})

function removeStoredFiles(folder) {
  for (const entry of readdirSync(folder)) {
    const path = join(folder, entry)
    if (statSync(path).isDirectory()) {
      removeStoredFiles(path)
    } else {
      const bytes = readFileSync(path)
      if (bytes.length > 132 && bytes.subarray(128, 132).toString('latin1') === 'DICM') rmSync(path)
    }
  }
}

describe('the modification dialog, series level', () => {
  test('a series moved to another study', async () => {
    await startHost()
    const target = await studyOf('Chest CT')
    const { page, context } = await openList()
    await seriesButton(page, 'Whole body follow-up', 'Localizer', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="attach-series-to-existing-study"] button').click()
    await field(dialog, 'StudyInstanceUID').fill(target.MainDicomTags.StudyInstanceUID)
    await executeAndWait(page)
    const descriptions = (await seriesOf(target)).map((series) => series.MainDicomTags.SeriesDescription).sort()
    assert.deepEqual(descriptions, ['Axial 5mm', 'Findings', 'Localizer'])
    const source = await studyOf('Whole body follow-up')
    assert.ok(!(await seriesOf(source)).some((series) => series.MainDicomTags.SeriesDescription === 'Localizer'))
    await context.close()
  })

  test('a series moved to its own study is refused before any request', async () => {
    await startHost()
    const own = await studyOf('Whole body follow-up')
    const { page, context } = await openList()
    await seriesButton(page, 'Whole body follow-up', 'Localizer', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="attach-series-to-existing-study"] button').click()
    await field(dialog, 'StudyInstanceUID').fill(own.MainDicomTags.StudyInstanceUID)
    const sent = []
    page.on('request', (request) => sent.push(`${request.method()} ${request.url()}`))
    await dialog.locator('.modify-execute').click()
    await dialog.locator('.modify-message.alert-danger').waitFor()
    assert.match(await dialog.locator('.modify-message').textContent(), /the target study is the same/)
    assert.deepEqual(sent, [])
    assert.equal((await seriesOf(own)).length, 3)
    await context.close()
  })

  test('a series split into a new study of a new patient', async () => {
    await startHost()
    const { page, context } = await openList()
    await seriesButton(page, 'Whole body follow-up', 'T2 coronal', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="create-new-study-from-series"] button').click()
    await field(dialog, 'PatientID').fill('LUM-0099')
    await field(dialog, 'PatientName').fill('New^Patient')
    await field(dialog, 'StudyDescription').fill('Split off')
    await executeAndWait(page)
    const split = await studyOf('Split off')
    assert.equal(split.PatientMainDicomTags.PatientID, 'LUM-0099')
    assert.deepEqual(
      (await seriesOf(split)).map((series) => series.MainDicomTags.SeriesDescription),
      ['T2 coronal'],
    )
    const source = await studyOf('Whole body follow-up')
    assert.equal((await seriesOf(source)).length, 2)
    await context.close()
  })

  test("a series split into a study of an existing patient with other tags warns, then takes that patient's tags", async () => {
    await startHost()
    const { page, context } = await openList()
    await seriesButton(page, 'Whole body follow-up', 'T2 coronal', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="create-new-study-from-series"] button').click()
    await field(dialog, 'PatientID').fill('LUM-0002')
    await field(dialog, 'PatientName').fill('Someone^Else')
    await field(dialog, 'StudyDescription').fill('Split to Smith')
    await dialog.locator('.modify-execute').click()
    await dialog.locator('.modify-message.alert-warning').waitFor()
    assert.equal(await studyOf('Split to Smith'), undefined, 'nothing started before the warning is accepted')
    await executeAndWait(page)
    const split = await studyOf('Split to Smith')
    assert.deepEqual([split.PatientMainDicomTags.PatientID, split.PatientMainDicomTags.PatientName], ['LUM-0002', 'Smith^John'])
    await context.close()
  })

  test("a series' tags edited", async () => {
    await startHost()
    const { page, context } = await openList()
    await seriesButton(page, 'Brain MRI', 'T1 axial', 'Modify')
    const dialog = openDialog(page)
    await dialog.locator('[data-action="modify-series-tags"] button').click()
    await field(dialog, 'SeriesDescription').fill('T1 axial edited')
    await executeAndWait(page)
    const study = await studyOf('Brain MRI')
    assert.ok((await seriesOf(study)).some((series) => series.MainDicomTags.SeriesDescription === 'T1 axial edited'))
    await context.close()
  })
})

// A 1x1 PNG, written here so that its bytes are known.
function png() {
  const crc = (bytes) => {
    let c = ~0
    for (const byte of bytes) {
      c ^= byte
      for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1))
    }
    return ~c >>> 0
  }
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data])
    const length = Buffer.alloc(4)
    length.writeUInt32BE(data.length)
    const check = Buffer.alloc(4)
    check.writeUInt32BE(crc(body))
    return Buffer.concat([length, body, check])
  }
  const header = Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0])
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.from([0, 255, 0, 0]))),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

describe('the add-series dialog', () => {
  test('a PDF and an image become new series; the PDF served back equals the file', async () => {
    await startHost()
    const pdfPath = join(files, 'report.pdf')
    const pdf = Buffer.from('%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n', 'latin1')
    writeFileSync(pdfPath, pdf)
    const pngPath = join(files, 'picture.png')
    writeFileSync(pngPath, png())
    const study = await studyOf('Abdominal ultrasound')
    const { page, context } = await openList()
    await studyButton(page, 'Abdominal ultrasound', 'Add a series')
    const dialog = page.locator('.add-series-modal.show')
    await dialog.waitFor()
    await dialog.locator('.add-series-file').setInputFiles(pdfPath)
    await dialog.locator('.add-series-information').waitFor()
    assert.match(await dialog.locator('.add-series-information').textContent(), /report\.pdf .* pdf type/)
    assert.equal(await dialog.locator('tr[data-tag="Modality"] input').inputValue(), 'DOC')
    await dialog.locator('.add-series-add').click()
    await dialog.waitFor({ state: 'hidden' })
    await until(page, 'the details show the new series', () =>
      [...document.querySelectorAll('.series-table tr')].some((row) => row.textContent.includes('Report')),
    )
    let series = await seriesOf(study)
    const report = series.find((one) => one.MainDicomTags.SeriesDescription === 'Report')
    assert.ok(report)
    assert.equal(report.MainDicomTags.Modality, 'DOC')
    const [instance] = await get(`/series/${report.ID}/instances`)
    assert.deepEqual(await get(`/instances/${instance.ID}/pdf`), pdf)

    await studyRow(page, 'Abdominal ultrasound')
      .locator('.resource-button-group[data-level="study"]')
      .getByRole('button', { name: 'Add a series', exact: true })
      .click()
    await dialog.waitFor()
    assert.equal(await dialog.locator('.add-series-information').count(), 0, 'the dialog starts afresh')
    await dialog.locator('.add-series-file').setInputFiles(pngPath)
    await dialog.locator('tr[data-tag="Modality"] input').waitFor()
    assert.equal(await dialog.locator('tr[data-tag="Modality"] input').inputValue(), 'XC')
    await until(page, 'the file is read', () => !document.querySelector('.add-series-modal.show .add-series-add').disabled)
    await dialog.locator('.add-series-add').click()
    await dialog.waitFor({ state: 'hidden' })
    series = await seriesOf(study)
    const picture = series.find((one) => one.MainDicomTags.SeriesDescription === 'Picture')
    assert.equal(picture?.MainDicomTags.Modality, 'XC')
    await context.close()
  })

  test('a text file is not accepted', async () => {
    await startHost()
    const textPath = join(files, 'notes.txt')
    writeFileSync(textPath, 'notes')
    const { page, context } = await openList()
    await studyButton(page, 'Abdominal ultrasound', 'Add a series')
    const dialog = page.locator('.add-series-modal.show')
    await dialog.locator('.add-series-file').setInputFiles(textPath)
    await dialog.locator('.add-series-warning').waitFor()
    assert.ok(await dialog.locator('.add-series-add').isDisabled())
    await context.close()
  })
})
