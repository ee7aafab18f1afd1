import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { sideMenu, until, waitForShell } from './support/shell.js'

// Escape closes every dialog of the interface, pressed as the dialog appears (while it still fades
// in: a quick hand, or a script that does not wait) or once it holds the focus. Closed so, a
// dialog has done nothing on the host, and the focus is back on what opened it.
//
// The generated data set: four studies of four patients; "Chest CT" holds a CT series of two
// slices and a structured report.

const ADMIN = 'admin-token-of-the-dialogs-test'

let browser
let host
before(async () => {
  browser = await launchBrowser()
  host = await startDevHost({
    lumora: { UiOptions: { EnableShares: true, EnableAddSeries: true, EnableUpload: true } },
    host: {
      Authorization: { WebServiceRootUrl: 'http://127.0.0.1/auth/', CheckedLevel: 'studies' },
      DevHost: {
        Users: [{ Name: 'dialogs', Token: ADMIN, Role: 'admin' }],
        Roles: { 'available-labels': [], roles: { admin: { permissions: ['all', 'admin-permissions'], 'authorized-labels': ['*'] } } },
      },
    },
    headers: { token: ADMIN },
  })
})
after(async () => {
  await browser?.close()
  await host?.stop()
})

// What the host holds: every resource with its tags and labels, the labels in use, the jobs.
async function hostContents() {
  const read = async (path) => {
    const answer = await fetch(`${host.baseUrl}${path}`, { headers: { token: ADMIN } })
    assert.equal(answer.status, 200, `GET ${path}`)
    return answer.json()
  }
  // a resource becomes stable a while after its last change: the host's own doing
  const byId = (records) => records.map(({ IsStable, ...record }) => record).sort((a, b) => a.ID.localeCompare(b.ID))
  return {
    studies: byId(await read('/studies?expand')),
    series: byId(await read('/series?expand')),
    instances: (await read('/instances')).sort(),
    labels: (await read('/tools/labels')).sort(),
    jobs: (await read('/jobs')).sort(),
  }
}

async function openList() {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 1000 })
  await opened.page.goto(`${host.appUrl}?token=${ADMIN}`)
  await waitForShell(opened.page)
  await until(opened.page, 'the four studies', () => document.querySelectorAll('tr.study-row').length === 4)
  await opened.page.locator('.study-table-actions .resource-button-group').waitFor()
  return opened
}

const chestCt = (page) => page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: 'Chest CT' }) })
const buttonIn = (group, name) => group.getByRole('button', { name, exact: true })

// What the dialogs are opened from: the unfolded study, its first series, that series' first
// instance, the selection (Chest CT checked), and the report of an upload that failed.
async function unfoldStudy(page) {
  const study = chestCt(page)
  await study.locator('tr.study-row td.study-cell:visible').first().click()
  await study.locator('.series-table[aria-busy="false"]').waitFor()
  return study.locator('.study-details-actions')
}

async function unfoldSeries(page) {
  await unfoldStudy(page)
  const series = chestCt(page).locator('tbody.series-row-group').first()
  await series.locator('tr.series-row').click()
  await series.locator('.instance-table[aria-busy="false"]').waitFor()
  return series.locator('.series-details-actions')
}

async function unfoldInstance(page) {
  await unfoldSeries(page)
  const series = chestCt(page).locator('tbody.series-row-group').first()
  await series.locator('tr.instance-row').first().click()
  await series.locator('.instance-details[aria-busy="false"]').waitFor()
  return series.locator('.instance-details-actions')
}

async function selectChestCt(page) {
  await chestCt(page).locator('tr.study-row input[type="checkbox"]').check()
  return page.locator('.study-table-actions')
}

async function failedUpload(page) {
  await sideMenu(page).getByRole('button', { name: 'Upload' }).click()
  await page.locator('.upload-drop-zone').waitFor()
  await page
    .locator('.upload-files-input')
    .setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a DICOM file') })
  const report = page.locator('.upload-report[aria-busy="false"]')
  await report.waitFor()
  return report
}

// Each dialog: what to do before, the button that opens it there, and whether it is opened with
// the keyboard (the button focused, then Enter) or a click.
const DIALOGS = [
  { name: 'delete of a study, from its details', place: unfoldStudy, button: 'Delete', keys: true },
  { name: 'delete of a study, from its details, clicked', place: unfoldStudy, button: 'Delete' },
  { name: 'modification of a study', place: unfoldStudy, button: 'Modify', keys: true },
  { name: 'anonymization of a study', place: unfoldStudy, button: 'Anonymize' },
  { name: 'a series added to a study', place: unfoldStudy, button: 'Add a series', keys: true },
  { name: 'share of a study', place: unfoldStudy, button: 'Share' },
  { name: 'delete of a series', place: unfoldSeries, button: 'Delete', keys: true },
  { name: 'modification of a series', place: unfoldSeries, button: 'Modify' },
  { name: 'delete of an instance', place: unfoldInstance, button: 'Delete' },
  { name: 'delete of the selection', place: selectChestCt, button: 'Delete', keys: true },
  { name: 'labels of the selection', place: selectChestCt, button: 'Edit labels' },
  { name: 'share of the selection', place: selectChestCt, button: 'Share', keys: true },
  { name: 'errors of an upload', place: failedUpload, button: 'Show errors', keys: true },
]

// When Escape is pressed: as soon as the dialog shows, or once the focus is in it.
const MOMENTS = [
  { name: 'as the dialog appears', reached: async (page) => page.locator('.modal.show').waitFor() },
  {
    name: 'once the dialog holds the focus',
    reached: (page) => until(page, 'the focus in the dialog', () => document.activeElement?.closest('.modal.show') != null),
  },
]

describe('Escape closes each dialog without doing anything, and the focus goes back', () => {
  for (const dialog of DIALOGS) {
    test(dialog.name, async () => {
      const { page, context } = await openList()
      const opener = buttonIn(await dialog.place(page), dialog.button)
      const before = await hostContents()
      for (const moment of MOMENTS) {
        if (dialog.keys) {
          await opener.focus()
          await page.keyboard.press('Enter')
        } else {
          await opener.click()
        }
        await moment.reached(page)
        await page.keyboard.press('Escape')
        await until(
          page,
          `the dialog closed (Escape ${moment.name})`,
          () => !document.querySelector('.modal.show, .modal-backdrop') && !document.body.classList.contains('modal-open'),
        )
        assert.ok(
          await opener.evaluate((button) => button === document.activeElement),
          `the focus is back on the button "${dialog.button}" (Escape ${moment.name})`,
        )
      }
      await page.waitForLoadState('networkidle')
      assert.deepEqual(await hostContents(), before, 'the host holds what it held')
      await context.close()
    })
  }
})

// The modification dialog first counts the patient's studies, and only then opens: an Escape
// pressed while it counts means it should not open.
test('Escape pressed before the modification dialog has opened keeps it closed', async () => {
  const { page, context } = await openList()
  const opener = buttonIn(await unfoldStudy(page), 'Modify')
  let release
  const held = new Promise((resolve) => (release = resolve))
  let counting
  const counted = new Promise((resolve) => (counting = resolve))
  await page.route('**/tools/find', async (route) => {
    counting()
    await held
    await route.continue()
  })
  await opener.click()
  await counted
  await page.keyboard.press('Escape')
  const answered = page.waitForResponse((response) => response.url().endsWith('/tools/find'))
  release()
  await answered
  await page.unroute('**/tools/find')
  // the answer is read at once: a dialog about to open has begun to by a few frames later
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)))))
  assert.equal(await page.evaluate(() => document.body.classList.contains('modal-open')), false)
  assert.equal(await page.locator('.modal.show').count(), 0)

  // asked again, it opens
  await opener.click()
  await page.locator('.modal.show').waitFor()
  await context.close()
})
