import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until, waitForShell } from './support/shell.js'

// The generated data set: four studies of four patients, each patient with one study. "Whole
// body follow-up" (LUM-0004) holds the series numbered 1, 2 and 10; "Chest CT" (LUM-0001) a CT
// series of two slices and a structured report, whose content is a sequence.

let browser
let host

before(async () => {
  browser = await launchBrowser()
  host = await startDevHost({ lumora: { UiOptions: { EnableEditLabels: false, DateFormat: 'dd/MM/yyyy' } } })
})
after(async () => {
  await browser?.close()
  await host?.stop()
})

async function openList(hash = '') {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 1000 })
  await opened.page.goto(host.appUrl + hash)
  await waitForShell(opened.page)
  return opened
}

const studyRow = (page, description) =>
  page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: description }) })
const cellsOf = (rows, column) => rows.evaluateAll((found, index) => found.map((row) => row.cells[index].textContent.trim()), column)
const studyDetails = (group) => group.locator('.study-details')

async function unfoldStudy(page, description) {
  const group = studyRow(page, description)
  await group.locator('tr.study-row td.study-cell').first().click()
  await studyDetails(group).locator('.series-table[aria-busy="false"]').waitFor()
  return group
}

async function studyIdOf(description) {
  const studies = await (await fetch(`${host.baseUrl}/studies?expand`)).json()
  return studies.find((study) => study.MainDicomTags.StudyDescription === description).ID
}

describe('study details', () => {
  test("unfolding a study shows its tags, the patient's other studies and its series by number", async () => {
    const { page, context } = await openList()
    const group = await unfoldStudy(page, 'Whole body follow-up')
    const details = studyDetails(group)
    await details.locator('.detail-text', { hasText: 'Study Description' }).getByText('Whole body follow-up').waitFor()
    await details.locator('.detail-text', { hasText: 'Patient Birth Date' }).getByText('30/06/1990').waitFor()
    await details.getByText('This patient has no other studies.').waitFor()
    const series = details.locator('tr.series-row')
    assert.deepEqual(await cellsOf(series, 1), ['1', '2', '10'])
    assert.deepEqual(await cellsOf(series, 3), ['CT', 'MR', 'DOC'])
    await page.screenshot({ path: `${host.folder}/../lumora-details-study.png` })
    await context.close()
  })

  test('a series unfolds into its instances, and an instance into its header and tag tree with a sequence', async () => {
    const { page, context } = await openList()
    const group = await unfoldStudy(page, 'Chest CT')
    const seriesRows = group.locator('tr.series-row')
    await seriesRows.filter({ hasText: 'Axial 5mm' }).click()
    const ctInstances = group.locator('tbody.series-unfolded .instance-table[aria-busy="false"] tr.instance-row')
    await until(page, 'the two CT slices', () => document.querySelectorAll('tbody.series-unfolded tr.instance-row').length === 2)
    assert.deepEqual(await cellsOf(ctInstances, 1), ['1', '2'])

    await seriesRows.filter({ hasText: 'Findings' }).click()
    const report = group.locator('tbody.series-unfolded', { hasText: 'Findings' })
    await report.locator('tr.instance-row').click()
    const instance = report.locator('.instance-details[aria-busy="false"]')
    await instance.locator('.instance-details-header').getByText('0002,0010 - TransferSyntaxUID').waitFor()
    const tree = instance.locator('.instance-details-tags')
    await tree.getByText('ContentSequence').waitFor()
    const content = tree.locator('.tags-tree-tag', { hasText: 'ContentSequence' }).first()
    assert.equal(await content.locator('.tags-tree-item-title').first().textContent(), 'Item 1')
    await tree.locator('.tags-tree-tag', { hasText: '0010,0010 - PatientName' }).getByText('Dupont^Émilie').first().waitFor()
    await page.screenshot({ path: `${host.folder}/../lumora-details-instance.png`, fullPage: true })
    await context.close()
  })

  test('a value holding markup is shown as its characters', async () => {
    const id = await studyIdOf('Abdominal ultrasound')
    const answer = await fetch(`${host.baseUrl}/studies/${id}/modify`, {
      method: 'POST',
      body: JSON.stringify({
        Replace: { StudyDescription: '<img src=x onerror=window.__ran=1><b>US</b>' },
        KeepSource: false,
        Force: true,
      }),
    })
    assert.ok(answer.ok, `the study could not be modified: ${answer.status}`)
    const { page, context } = await openList()
    const group = await unfoldStudy(page, '<b>US</b>')
    const details = studyDetails(group)
    await details.locator('.detail-text-value', { hasText: '<b>US</b>' }).waitFor()
    assert.equal(await details.locator('b, img').count(), 0)
    assert.equal(await page.evaluate(() => window.__ran), undefined)
    await context.close()
  })

  test('the address with "expand" opens the study unfolded down to its series after a reload', async () => {
    const { page, context } = await openList('#/filtered-studies?PatientID=LUM-0002&expand=series')
    await page.reload()
    await waitForShell(page)
    const group = studyRow(page, 'Brain MRI')
    await group.locator('.series-details').nth(1).waitFor()
    await group.locator('tbody.series-unfolded', { hasText: 'T1 axial' }).locator('tr.instance-row').nth(1).waitFor()
    assert.equal(await group.locator('.instance-details').count(), 0)
    await context.close()
  })

  test('the delete dialog of an instance is titled with its series and instance number', async () => {
    const { page, context } = await openList()
    const group = await unfoldStudy(page, 'Chest CT')
    await group.locator('tr.series-row').filter({ hasText: 'Axial 5mm' }).click()
    const series = group.locator('tbody.series-unfolded', { hasText: 'Axial 5mm' })
    await series.locator('tr.instance-row').first().click()
    const instance = series.locator('.instance-details[aria-busy="false"]')
    await instance.locator('.instance-details-actions').getByTitle('Delete').click()
    const dialog = page.getByRole('dialog')
    const title = (await dialog.locator('.modal-title').textContent()).trim()
    assert.match(title, /\| Axial 5mm \| instance # 1$/)
    assert.doesNotMatch(title, /object/)
    // pressed at once, while the dialog may still fade in: it closes all the same
    await dialog.locator('.modal-footer').getByRole('button', { name: 'Cancel' }).click({ force: true })
    await dialog.waitFor({ state: 'hidden' })
    await context.close()
  })

  test('deleting the two series of a study one after the other removes the study from the list', async () => {
    const studyId = await studyIdOf('Brain MRI')
    const { page, context } = await openList()
    const group = await unfoldStudy(page, 'Brain MRI')
    const series = group.locator('tbody.series-row-group')
    assert.equal(await series.count(), 2)
    for (const left of [1, 0]) {
      const first = series.first()
      await first.locator('tr.series-row').click()
      await first.locator('.series-details-actions').getByTitle('Delete').click()
      const dialog = page.getByRole('dialog')
      await dialog.getByRole('button', { name: 'Delete' }).click()
      // the dialog closes completely, even though its series left the page while it faded
      await until(
        page,
        'no dialog nor backdrop over the page',
        () =>
          !document.querySelector('.modal-backdrop') &&
          !document.body.classList.contains('modal-open') &&
          [...document.querySelectorAll('.modal')].every((modal) => getComputedStyle(modal).display === 'none'),
      )
      if (left > 0) {
        await until(page, 'one series fewer', (count) => document.querySelectorAll('tbody.series-row-group').length === count, left)
      }
    }
    await studyRow(page, 'Brain MRI').waitFor({ state: 'detached' })
    await page.locator('.side-bar-count', { hasText: '3 / 3' }).waitFor()
    assert.equal((await fetch(`${host.baseUrl}/studies/${studyId}`)).status, 404)
    await context.close()
  })
})
