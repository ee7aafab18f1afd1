import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { accessibilityViolations } from './support/accessibility.js'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until, waitForShell } from './support/shell.js'

// The study list, an unfolded study and every dialog of the study list, checked by axe-core
// against the rules of WCAG 2.1 at levels A and AA: any violation fails, with what axe says of
// it and where.
//
// The generated data set: four studies of four patients, two of them with labels.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

async function assertNoViolations(page, what, include) {
  assert.deepEqual(await accessibilityViolations(page, include), [], `axe-core on ${what}`)
}

async function openList(host, { width = 1280, height = 800, address = host.appUrl } = {}) {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width, height })
  await opened.page.goto(address)
  await until(opened.page, 'the four studies', () => document.querySelectorAll('tr.study-row').length === 4)
  // the date pickers and the selection's buttons come once the rows are painted
  await opened.page.locator('input.date-range-stand-in').first().waitFor({ state: 'detached' })
  await opened.page.locator('.study-table-actions .resource-button-group').waitFor()
  return opened
}

const studyGroup = (page, description) =>
  page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: description }) })

async function unfoldChestCt(page) {
  const study = studyGroup(page, 'Chest CT')
  await study.locator('tr.study-row td.study-cell:visible').first().click()
  await study.locator('.series-table[aria-busy="false"]').waitFor()
  const series = study.locator('tbody.series-row-group').first()
  await series.locator('tr.series-row').click()
  await series.locator('.instance-table[aria-busy="false"] tr.instance-row').first().click()
  await series.locator('.instance-details[aria-busy="false"]').waitFor()
  return study
}

// Opens a dialog with its button, checks it, and closes it with Escape.
async function checkDialog(page, opener, what) {
  await opener.click()
  const dialog = page.locator('.modal.show')
  await dialog.waitFor()
  // faded in: axe reads the colours as they show
  await until(page, `${what} opened`, () => getComputedStyle(document.querySelector('.modal.show')).opacity === '1')
  await assertNoViolations(page, what, '.modal.show')
  await page.keyboard.press('Escape')
  await dialog.waitFor({ state: 'detached' }).catch(() => dialog.waitFor({ state: 'hidden' }))
}

describe('accessibility of the study list', () => {
  let host
  before(async () => {
    host = await startDevHost({ lumora: { UiOptions: { EnableAddSeries: true } } })
  })
  after(async () => {
    await host?.stop()
  })

  test('the list, with its labels, filters and status', async () => {
    const { page, context } = await openList(host)
    await assertNoViolations(page, 'the study list')
    await context.close()
  })

  test('the date picker and the modality filter, opened', async () => {
    const { page, context } = await openList(host)
    await page.locator('input[name="StudyDate"]').click()
    await page.locator('.dp--menu').waitFor()
    await assertNoViolations(page, 'the opened date picker')
    await page.keyboard.press('Escape')
    await page.locator('.dp--menu').waitFor({ state: 'detached' })
    await page.getByRole('button', { name: 'All', exact: true }).click()
    await page.getByRole('checkbox', { name: 'None', exact: true }).waitFor()
    await assertNoViolations(page, 'the opened modality filter')
    await context.close()
  })

  test('a failed search, with its reason and its retry button', async () => {
    const { page, context } = await openList(host)
    await host.interrupt()
    try {
      await page.locator('input[name="PatientName"]').fill('Smi')
      await page.locator('.study-list-failure').waitFor()
      await assertNoViolations(page, 'the failed search')
    } finally {
      await host.resume()
    }
    await context.close()
  })

  test('a study unfolded down to one of its instances', async () => {
    const { page, context } = await openList(host)
    await unfoldChestCt(page)
    await assertNoViolations(page, 'the unfolded study')
    await context.close()
  })

  test('the list on a phone, and the folded side menu opened', async () => {
    const phone = await openList(host, { width: 390, height: 844 })
    await assertNoViolations(phone.page, 'the list at 390 px')
    await phone.context.close()
    const { page, context } = await openList(host, { width: 800, height: 800 })
    await page.getByRole('button', { name: 'Menu', exact: true }).click()
    await page
      .locator('nav.nav-side-menu')
      .getByRole('link', { name: /All local Studies/ })
      .waitFor()
    await assertNoViolations(page, 'the opened side menu at 800 px')
    await context.close()
  })

  test('the dialogs of a study and of the selection', async () => {
    const { page, context } = await openList(host)
    const study = await unfoldChestCt(page)
    const buttons = study.locator('.study-details-actions .resource-button-group')
    for (const name of ['Delete', 'Modify', 'Anonymize', 'Add a series']) {
      await checkDialog(page, buttons.getByRole('button', { name, exact: true }), `the dialog "${name}" of a study`)
    }
    await checkDialog(
      page,
      study.locator('.instance-details-actions .resource-button-group').getByRole('button', { name: 'Delete', exact: true }),
      'the delete dialog of an instance',
    )
    await studyGroup(page, 'Chest CT').locator('tr.study-row input[type="checkbox"]').check()
    await checkDialog(
      page,
      page.locator('.study-table-actions .resource-button-group').getByRole('button', { name: 'Edit labels', exact: true }),
      'the labels dialog of the selection',
    )
    await context.close()
  })
})

describe('accessibility of the share dialog', () => {
  const ADMIN = 'admin-token-of-the-harness'
  let host
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: { EnableShares: true } },
      host: {
        Authorization: { WebServiceRootUrl: 'http://127.0.0.1/auth/', CheckedLevel: 'studies' },
        DevHost: {
          Users: [{ Name: 'harness', Token: ADMIN, Role: 'admin' }],
          Roles: { 'available-labels': [], roles: { admin: { permissions: ['all', 'admin-permissions'], 'authorized-labels': ['*'] } } },
        },
      },
      headers: { token: ADMIN },
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('the share dialog, before and after its link is made', async () => {
    const { page, context } = await openList(host, { address: `${host.appUrl}?token=${ADMIN}` })
    await waitForShell(page)
    await page.locator('tr.study-row input[type="checkbox"]').first().check()
    await page.locator('.study-table-actions .resource-button-group').getByRole('button', { name: 'Share', exact: true }).click()
    const dialog = page.locator('.share-modal.show')
    await dialog.waitFor()
    await until(page, 'the share dialog opened', () => getComputedStyle(document.querySelector('.modal.show')).opacity === '1')
    await assertNoViolations(page, 'the share dialog', '.modal.show')
    await dialog.getByRole('button', { name: 'Share', exact: true }).click()
    await page.waitForFunction((input) => input.value !== '', await dialog.locator('input[readonly]').elementHandle())
    await assertNoViolations(page, 'the share dialog with its link', '.modal.show')
    await context.close()
  })
})
