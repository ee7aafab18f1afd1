import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { freePort, startDevHost } from './support/devHost.js'
import { waitForShell } from './support/shell.js'

// Failures the user must see on screen: a search while the host is down, a remote query that
// fails, a send the host refuses. The generated data set: four studies of four patients, "Chest
// CT" (LUM-0001) with a CT series of two slices.

let browser
let host

before(async () => {
  browser = await launchBrowser()
  // Nothing listens on the modality's port, so a C-FIND to it fails; the host reaches peers over
  // plain HTTP only, so it refuses a send to a peer at an https:// address.
  const port = await freePort()
  host = await startDevHost({
    lumora: { UiOptions: { EnableSendTo: true } },
    host: { DicomModalities: { PACS: ['PACS', '127.0.0.1', port] }, Peers: { ARCHIVE: [`https://127.0.0.1:${port}/`] } },
  })
})
after(async () => {
  await browser?.close()
  await host?.stop()
})

async function openList(hash = '', { shell = true } = {}) {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 1000 })
  await opened.page.goto(host.appUrl + hash)
  if (shell) {
    await waitForShell(opened.page)
  }
  return opened
}

const rows = (page) => page.locator('tr.study-row')
const listStatus = (page) => page.locator('.study-list-status')

describe('failures on screen', () => {
  test('a search while the host is down shows the failure and "Retry", which lists the studies once the host is back', async () => {
    const { page, context } = await openList()
    await rows(page).nth(3).waitFor()
    await host.interrupt()
    try {
      await page.getByPlaceholder('Chest', { exact: true }).fill('Chest')
      await listStatus(page).getByText('The search failed: the server does not answer').waitFor()
      assert.equal(await rows(page).count(), 0)
      assert.equal(await page.getByText('No result found!').count(), 0)
    } finally {
      await host.resume()
    }
    await listStatus(page).getByRole('button', { name: 'Retry' }).click()
    await rows(page).filter({ hasText: 'Chest CT' }).waitFor()
    assert.equal(await listStatus(page).getByText('The search failed').count(), 0)
    await context.close()
  })

  test('a remote query that fails says so with the host\'s reason, never "no result"', async () => {
    const { page, context } = await openList('#/filtered-studies?source-type=dicom&remote-source=PACS&PatientID=LUM', { shell: false })
    await listStatus(page).getByText('The search failed:').waitFor()
    assert.equal(await page.getByText('No result found!').count(), 0)
    assert.ok(await listStatus(page).getByRole('button', { name: 'Retry' }).isVisible())
    await context.close()
  })

  test('a send that the host refuses shows its message', async () => {
    const { page, context } = await openList()
    const group = page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: 'Chest CT' }) })
    await group.locator('tr.study-row td.study-cell').first().click()
    const details = group.locator('.study-details')
    await details.getByRole('button', { name: 'Send', exact: true }).click()
    await details.getByRole('button', { name: 'ARCHIVE' }).click()
    await page
      .getByRole('alert')
      .getByText(/^Sending to ARCHIVE failed: /)
      .waitFor()
    await page.screenshot({ path: `${host.folder}/../lumora-send-failure.png` })
    await context.close()
  })
})
