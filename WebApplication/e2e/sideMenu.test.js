import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { freePort, startDevHost } from './support/devHost.js'
import { sideMenu, until, waitForShell } from './support/shell.js'

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

async function openShell(host) {
  const opened = await openPage(browser)
  await opened.page.goto(host.appUrl)
  await waitForShell(opened.page)
  return opened
}

describe('with settings, upload and the legacy link switched on', () => {
  let host
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: { EnableSettings: true, EnablePermissionsEdition: false, EnableUpload: true, EnableLinkToLegacyUi: true } },
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('opens the settings and finds only the system information there', async () => {
    const { page, context } = await openShell(host)
    const menu = sideMenu(page)
    await menu.getByRole('button', { name: 'Settings' }).click()
    await menu.getByRole('link', { name: 'System info' }).click()
    await until(page, 'the settings address', () => window.location.hash === '#/settings')
    assert.equal(await menu.getByRole('link', { name: 'Available labels' }).count(), 0)
    assert.equal(await menu.getByRole('link', { name: 'Permissions' }).count(), 0)
    await context.close()
  })

  test('opens and closes the upload panel', async () => {
    const { page, context } = await openShell(host)
    const upload = sideMenu(page).getByRole('button', { name: 'Upload' })
    await upload.click()
    const panel = page.locator('.side-bar-upload-panel')
    await panel.getByText('Drop files here or').waitFor()
    await upload.click()
    await panel.waitFor({ state: 'hidden' })
    await upload.click()
    await panel.getByText('Drop files here or').waitFor()
    await context.close()
  })

  test("follows the legacy link to the host's own interface", async () => {
    const { page, context } = await openShell(host)
    await sideMenu(page).getByRole('link', { name: 'Legacy UI' }).click()
    await page.waitForURL(`${host.baseUrl}/app/explorer.html`)
    await context.close()
  })

  test('lists the labels of the archive, as text', async () => {
    const { page, context } = await openShell(host)
    const labels = await (await fetch(`${host.baseUrl}/tools/labels`)).json()
    assert.ok(labels.length > 0, 'the sample data carries labels')
    for (const label of labels) {
      await sideMenu(page).getByRole('button', { name: label, exact: true }).waitFor()
    }
    await context.close()
  })
})

describe('with settings, upload, the legacy link and the modalities switched off', () => {
  let host
  before(async () => {
    host = await startDevHost({
      sampleData: false,
      lumora: {
        UiOptions: { EnableSettings: false, EnableUpload: false, EnableLinkToLegacyUi: false, EnableDicomModalities: false },
      },
      host: { DicomModalities: { PACS: ['PACS', '127.0.0.1', 11112] } },
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('shows none of their entries', async () => {
    const { page, context } = await openShell(host)
    const menu = sideMenu(page)
    for (const name of ['Settings', 'Upload', 'DICOM Modalities']) {
      assert.equal(await menu.getByRole('button', { name }).count(), 0, name)
    }
    assert.equal(await menu.getByRole('link', { name: 'Legacy UI' }).count(), 0)
    await context.close()
  })
})

describe('with the permissions edition and the modalities', () => {
  let host
  before(async () => {
    // The host also knows itself as a modality, through its own DICOM listener.
    const dicomPort = await freePort()
    host = await startDevHost({
      sampleData: false,
      lumora: { UiOptions: { EnableSettings: true, EnablePermissionsEdition: true, EnableDicomModalities: true } },
      host: {
        DicomAet: 'LUMORATEST',
        DicomPort: dicomPort,
        DicomServerEnabled: true,
        DicomModalities: {
          PACS: ['PACS', '127.0.0.1', 11112],
          'CT room': ['CTROOM', '127.0.0.1', 11113],
          Itself: ['LUMORATEST', '127.0.0.1', dicomPort],
        },
      },
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('offers the labels and permissions pages among the settings', async () => {
    const { page, context } = await openShell(host)
    const menu = sideMenu(page)
    await menu.getByRole('button', { name: 'Settings' }).click()
    await menu.getByRole('link', { name: 'Available labels' }).click()
    await until(page, 'the labels page', () => window.location.hash === '#/settings-labels')
    await menu.getByRole('link', { name: 'Permissions' }).click()
    await until(page, 'the permissions page', () => window.location.hash === '#/settings-permissions')
    await context.close()
  })

  test('lists the modalities, checks each one, and browses one', async () => {
    const { page, context } = await openShell(host)
    const menu = sideMenu(page)
    await menu.getByRole('button', { name: 'DICOM Modalities' }).click()
    // Nothing listens on the ports of the first two: their echoes fail; the host answers its own.
    await menu.locator('[title="C-Echo failed"]').nth(1).waitFor()
    await menu.getByRole('link', { name: 'Itself' }).locator('[title="C-Echo succeeded"]').waitFor()
    assert.equal(await menu.locator('[title="C-Echo failed"]').count(), 2)
    await menu.getByRole('link', { name: 'CT room' }).click()
    // The router may write the blank as "+" or "%20": compare the decoded query.
    await until(page, 'browsing the modality', () => {
      const [path, query] = window.location.hash.split('?')
      const parameters = new URLSearchParams(query)
      return path === '#/filtered-studies' && parameters.get('source-type') === 'dicom' && parameters.get('remote-source') === 'CT room'
    })
    await context.close()
  })
})
