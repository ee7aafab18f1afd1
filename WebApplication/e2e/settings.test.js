import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until, waitForShell } from './support/shell.js'

// The settings pages against the dev host: the system record, the log verbosity and the loaded
// extensions; then, with the access-control stand-in, the available labels and the roles.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

async function openApp(host, path, token) {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 900 })
  const query = token ? `?token=${token}` : ''
  await opened.page.goto(`${host.appUrl}${query}#${path}`)
  await waitForShell(opened.page)
  return opened
}

const rowValue = (table, title) => table.locator('tr', { has: table.page().locator('th', { hasText: title }) }).locator('td')

describe('the system information page', () => {
  let host
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: { EnableSettings: true } },
      host: {
        MaximumStorageSize: 2048,
        MaximumPatientCount: 50,
        MaximumStorageMode: 'Rotate',
        DevHost: {
          Extensions: [
            { ID: 'S3 Object Store', Version: '2.1', Description: 'Keeps files in an object store', RootUri: '/s3/ui/' },
            { ID: 'volview', Version: '4.0', Description: 'A volume viewer', RootUri: '/volview/index.html' },
          ],
        },
      },
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('shows the figures of /statistics and /system', async () => {
    const statistics = await (await fetch(`${host.baseUrl}/statistics`)).json()
    const system = await (await fetch(`${host.baseUrl}/system`)).json()
    const { page, context } = await openApp(host, '/settings')
    const figures = page.locator('.settings-statistics')
    await until(page, 'the statistics', () => document.querySelectorAll('.settings-statistics tr').length >= 5)
    assert.equal(await rowValue(figures, '# Patients').textContent(), `${statistics.CountPatients} / 50 (Rotate)`)
    assert.equal(await rowValue(figures, '# Studies').textContent(), String(statistics.CountStudies))
    assert.equal(await rowValue(figures, '# Series').textContent(), String(statistics.CountSeries))
    assert.equal(await rowValue(figures, '# Instances').textContent(), String(statistics.CountInstances))
    assert.ok(statistics.CountInstances > 0)
    assert.equal(await rowValue(figures, 'Storage Size').textContent(), `${statistics.TotalDiskSizeMB} MB / 2 GB (Rotate)`)
    for (const member of ['Version', 'DicomAet', 'Name', 'DicomPort', 'IngestTranscoding', 'OverwriteInstances', 'StorageCompression']) {
      const shown = await page.locator(`.settings-system tr[data-member="${member}"] td`).textContent()
      assert.equal(shown, String(system[member] ?? ''), member)
    }
    await context.close()
  })

  test('changes the log verbosity on the host, and a refused change puts the highlight back', async () => {
    const { page, context } = await openApp(host, '/settings')
    const level = async () => (await fetch(`${host.baseUrl}/tools/log-level`)).text()
    const highlighted = () => page.locator('.settings-verbosity button.active').getAttribute('data-level')
    await until(page, 'the level in force', () => document.querySelector('.settings-verbosity button.active')?.dataset.level === 'default')
    await page.getByRole('button', { name: 'Verbose' }).click()
    for (let tries = 0; (await level()) !== 'verbose' && tries < 50; tries++) {
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
    assert.equal(await level(), 'verbose')
    await page.reload()
    await until(page, 'the level read back', () => document.querySelector('.settings-verbosity button.active')?.dataset.level === 'verbose')

    await page.route('**/tools/log-level', (route) => (route.request().method() === 'PUT'
      ? route.fulfill({ status: 500, body: 'refused' })
      : route.continue()))
    await page.getByRole('button', { name: 'Trace' }).click()
    await page.locator('.settings-failure').waitFor()
    await until(page, 'the highlight back on the level in force', () => document.querySelector('.settings-verbosity button.active')?.dataset.level === 'verbose')
    assert.equal(await highlighted(), 'verbose')
    assert.equal(await level(), 'verbose')
    await fetch(`${host.baseUrl}/tools/log-level`, { method: 'PUT', body: 'default' })
    await context.close()
  })

  test('lists the extensions, a disabled one struck through and without a link', async () => {
    const { page, context } = await openApp(host, '/settings')
    const disabled = page.locator('.settings-plugins tr[data-plugin="S3 Object Store"]')
    const enabled = page.locator('.settings-plugins tr[data-plugin="volview"]')
    await disabled.waitFor()
    assert.equal(await disabled.locator('s').count(), 3, 'id, description and version struck through')
    assert.match(await disabled.textContent(), /Keeps files in an object store/)
    assert.equal(await disabled.getByRole('link', { name: 'Open' }).count(), 0)
    assert.equal(await enabled.locator('s').count(), 0)
    assert.match(await enabled.textContent(), /A volume viewer.*4\.0/)
    assert.equal(await enabled.getByRole('link', { name: 'Open' }).count(), 1)
    await context.close()
  })
})
