import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { accessibilityViolations } from './support/accessibility.js'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { sideMenu, until, waitForShell } from './support/shell.js'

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

    await page.route('**/tools/log-level', (route) =>
      route.request().method() === 'PUT' ? route.fulfill({ status: 500, body: 'refused' }) : route.continue(),
    )
    await page.getByRole('button', { name: 'Trace' }).click()
    await page.locator('.settings-failure').waitFor()
    await until(
      page,
      'the highlight back on the level in force',
      () => document.querySelector('.settings-verbosity button.active')?.dataset.level === 'verbose',
    )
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

const ADMIN = 'admin-token-of-the-harness'
const ROLES = {
  'available-labels': [],
  roles: {
    admin: { permissions: ['all', 'admin-permissions'], 'authorized-labels': ['*'] },
    doctor: { permissions: ['view', 'download', 'delete', 'edit-labels', 'settings'], 'authorized-labels': ['*'] },
    student: { permissions: ['view'], 'authorized-labels': ['teaching'] },
  },
}

describe('the settings pages with the access-control stand-in', () => {
  let host
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: { EnableSettings: true, EnableDeleteResources: true, EnableEditLabels: true } },
      host: {
        Authorization: { WebServiceRootUrl: 'http://127.0.0.1/auth/', CheckedLevel: 'studies' },
        DevHost: {
          Users: [
            { Name: 'harness', Token: ADMIN, Role: 'admin' },
            { Name: 'A doctor', Token: 'token-of-a-doctor', Role: 'doctor' },
            { Name: 'A student', Token: 'token-of-a-student', Role: 'student' },
          ],
          Roles: ROLES,
        },
      },
      headers: { token: ADMIN },
    })
  })
  after(async () => {
    await host?.stop()
  })

  const asAdmin = { headers: { token: ADMIN } }
  const rolesOnHost = async () => (await fetch(`${host.baseUrl}/auth/settings/roles`, asAdmin)).json()
  // The Save button is disabled while the save is under way as well as after it: the host's answer
  // tells when the document is written.
  async function saveOnHost(page, save) {
    const answered = page.waitForResponse(
      (response) => response.url().endsWith('/auth/settings/roles') && response.request().method() === 'PUT',
    )
    await save.click()
    assert.equal((await answered).status(), 200)
  }

  test('available labels added and removed are saved, and the study list then offers only those', async () => {
    const inUse = (await (await fetch(`${host.baseUrl}/tools/labels`, asAdmin)).json()).sort()
    assert.ok(inUse.length > 0, 'the sample data carries labels')
    const { page, context } = await openApp(host, '/settings-labels', ADMIN)
    const listed = () => page.locator('.edited-labels li').evaluateAll((items) => items.map((item) => item.dataset.label))
    const limit = page.getByLabel('Limit available labels to a list')
    const save = page.getByRole('button', { name: 'Save' })
    await limit.waitFor()
    assert.equal(await limit.isChecked(), false)
    assert.deepEqual(await listed(), inUse, 'without a list, the labels in use')
    assert.ok(await page.locator('.new-label-text').isDisabled())
    assert.ok(await save.isDisabled())
    assert.deepEqual(await accessibilityViolations(page, '.settings-page'), [], 'axe-core with the list off, its instructions dimmed')

    await limit.check()
    assert.ok(await save.isEnabled(), 'turning the limit on is a change')
    assert.deepEqual(await accessibilityViolations(page, '.settings-page'), [], 'axe-core with the list on')
    await page.locator('.new-label-text').fill('pending')
    await page.locator('.new-label-text').press('Enter')
    await page.locator('.new-label-text').fill('followup')
    await page.getByRole('button', { name: 'Create new label' }).click()
    await page.locator('.new-label-text').fill('a b')
    await page.locator('.new-label-text').press('Enter')
    assert.deepEqual(await listed(), [...inUse, 'ab', 'followup', 'pending'].sort(), 'sorted, typed text kept to the alphabet')
    for (const label of inUse) {
      assert.ok(await page.locator(`.edited-labels li[data-label="${label}"] .label-delete`).isDisabled(), `${label} is in use`)
    }
    await page.locator('.edited-labels li[data-label="ab"] .label-delete').click()
    await saveOnHost(page, save)
    await until(page, 'the page loaded again', () => document.querySelector('.settings-save')?.disabled === true)
    assert.deepEqual((await rolesOnHost())['available-labels'], [...inUse, 'followup', 'pending'].sort())
    assert.deepEqual((await rolesOnHost()).roles, ROLES.roles, 'the roles are left as they were')

    await page.locator('.edited-labels li[data-label="followup"] .label-delete').click()
    await saveOnHost(page, save)
    await until(page, 'the page loaded again', () => document.querySelector('.settings-save')?.disabled === true)
    const available = [...inUse, 'pending'].sort()
    assert.deepEqual((await rolesOnHost())['available-labels'], available)

    // The configuration was reloaded: the study list's label editor offers only those labels.
    const studies = await (await fetch(`${host.baseUrl}/studies?expand`, asAdmin)).json()
    const chest = studies.find((study) => study.MainDicomTags.StudyDescription === 'Chest CT')
    const carried = chest.Labels ?? []
    await page.goto(`${host.appUrl}#/`)
    const group = page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: 'Chest CT' }) })
    await group.locator('tr.study-row td.study-cell').first().click()
    const editor = group.locator('.study-details .labels-editor')
    await editor.waitFor()
    const offered = await editor.locator('datalist option').evaluateAll((options) => options.map((option) => option.value))
    assert.deepEqual(
      offered.sort(),
      available.filter((label) => !carried.includes(label)),
      'the available labels the study does not carry yet',
    )
    assert.ok(offered.includes('pending') && !offered.includes('followup'))
    await context.close()

    await fetch(`${host.baseUrl}/auth/settings/roles`, { method: 'PUT', ...asAdmin, body: JSON.stringify(ROLES) })
  })

  test('a role edited and saved loses the matching buttons; untouched roles are written back as they were', async () => {
    const { page, context } = await openApp(host, '/settings-permissions', ADMIN)
    const roles = page.locator('.roles-list .role-entry')
    await roles.first().waitFor()
    assert.deepEqual(await roles.allTextContents().then((names) => names.map((name) => name.trim())), ['admin', 'doctor', 'student'])
    const save = page.getByRole('button', { name: 'Save' })
    const permission = (name) => page.locator(`.role-permission[data-permission="${name}"]`)
    assert.equal(await permission('delete').getAttribute('aria-pressed'), 'true', '"all" shows every permission')
    assert.ok(await page.locator('.role-all-labels').isChecked())
    assert.ok(await page.locator('.role-label').first().isDisabled(), 'label toggles are off with every label')

    await roles.filter({ hasText: 'doctor' }).click()
    await permission('delete').click()
    await roles.filter({ hasText: 'student' }).click()
    await page.locator('.role-label[data-label="teaching"]').click()
    await roles.filter({ hasText: 'doctor' }).click()
    assert.equal(await permission('delete').getAttribute('aria-pressed'), 'false', 'the edit survives switching roles')
    await page.locator('.role-label[data-label="teaching"]').waitFor()

    // A refused save keeps the edits on screen and says so.
    await page.route('**/auth/settings/roles', (route) =>
      route.request().method() === 'PUT' ? route.fulfill({ status: 500, contentType: 'application/json', body: '{}' }) : route.continue(),
    )
    await save.click()
    await page.locator('.settings-failure').waitFor()
    assert.equal(await permission('delete').getAttribute('aria-pressed'), 'false')
    assert.ok(await save.isEnabled())
    await page.unroute('**/auth/settings/roles')

    await saveOnHost(page, save)
    await until(page, 'the page loaded again', () => document.querySelector('.settings-save')?.disabled === true)
    const saved = (await rolesOnHost()).roles
    assert.deepEqual(saved.admin, ROLES.roles.admin, 'the untouched "all" role is still "all"')
    assert.deepEqual(saved.doctor['authorized-labels'], ['*'])
    assert.deepEqual([...saved.doctor.permissions].sort(), ['download', 'edit-labels', 'settings', 'view'])
    assert.deepEqual(saved.student, { permissions: ['view'], 'authorized-labels': [] })
    await context.close()

    const doctor = await openApp(host, '/', 'token-of-a-doctor')
    const rows = doctor.page.locator('tr.study-row')
    await rows.first().waitFor()
    await rows.first().locator('input[type="checkbox"]').check()
    const bulk = doctor.page.locator('.study-table-actions .resource-button-group')
    await bulk.waitFor({ state: 'attached' })
    await bulk.getByRole('button').first().waitFor()
    assert.equal(await bulk.getByRole('button', { name: 'Delete' }).count(), 0, 'no delete without the permission')
    await doctor.context.close()

    await fetch(`${host.baseUrl}/auth/settings/roles`, { method: 'PUT', ...asAdmin, body: JSON.stringify(ROLES) })
  })

  test('the pages are refused, and not offered, without their options', async () => {
    const cases = [
      ['token-of-a-student', '/settings', false],
      ['token-of-a-doctor', '/settings', true],
      ['token-of-a-doctor', '/settings-labels', false],
      ['token-of-a-doctor', '/settings-permissions', false],
      [ADMIN, '/settings-permissions', true],
    ]
    for (const [token, path, shown] of cases) {
      const { page, context } = await openApp(host, path, token)
      const notFound = page.locator('.alert-danger', { hasText: 'Page not found!' })
      if (shown) {
        await page.locator('.settings-page').waitFor()
        assert.equal(await notFound.count(), 0, `${token} ${path}`)
      } else {
        await notFound.waitFor()
        assert.equal(await page.locator('.settings-page').count(), 0, `${token} ${path}`)
      }
      await context.close()
    }
    const doctor = await openApp(host, '/', 'token-of-a-doctor')
    await sideMenu(doctor.page).getByRole('button', { name: 'Settings' }).click()
    await sideMenu(doctor.page).getByRole('link', { name: 'System info' }).waitFor()
    assert.equal(await sideMenu(doctor.page).getByRole('link', { name: 'Permissions' }).count(), 0)
    assert.equal(await sideMenu(doctor.page).getByRole('link', { name: 'Available labels' }).count(), 0)
    await doctor.context.close()
  })
})
