import assert from 'node:assert/strict'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { sideMenu, until, waitForShell } from './support/shell.js'

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

describe('with the default configuration', () => {
  let host
  before(async () => {
    host = await startDevHost()
  })
  after(async () => {
    await host?.stop()
  })

  test('the page comes from the library through the host, complete, and titled "Lumora"', async () => {
    const { page, context, failedRequests } = await openPage(browser)
    const answer = await page.goto(host.appUrl)
    assert.equal(answer.status(), 200)
    assert.match(answer.headers()['content-type'], /^text\/html/)
    await waitForShell(page)
    await until(page, 'title "Lumora"', () => document.title === 'Lumora')
    await sideMenu(page)
      .getByRole('link', { name: /All local Studies/ })
      .waitFor()
    assert.match(await page.locator('.side-bar-count').innerText(), new RegExp(`/ ${host.studies}$`))
    // Every file of the application answered; the host's lists it lacks are not the page's.
    assert.deepEqual(
      failedRequests.filter((request) => request.includes('/ui/')),
      [],
    )
    await context.close()
  })

  test('the light theme is the colour mode until an administrator chooses another', async () => {
    const { page, context } = await openPage(browser)
    await page.goto(host.appUrl)
    await waitForShell(page)
    await until(
      page,
      'the theme variable has arrived',
      () => getComputedStyle(document.documentElement).getPropertyValue('--bootstrap-theme').trim() === 'light',
    )
    assert.equal(await page.locator('html').getAttribute('data-bs-theme'), 'light')
    await context.close()
  })

  // The entry page sends the pre-login request itself, before its scripts have run; the
  // application reads that answer instead of asking again, and a failure stops it as before.
  const isPreLogin = (request) => new URL(request.url()).pathname === '/ui/api/pre-login-configuration'
  const isConfiguration = (request) => new URL(request.url()).pathname === '/ui/api/configuration'

  test('a visit and a reload each ask for the pre-login answer once', async () => {
    const { page, context } = await openPage(browser)
    let asked = 0
    page.on('request', (request) => (asked += isPreLogin(request) ? 1 : 0))
    await page.goto(host.appUrl)
    await waitForShell(page)
    assert.equal(asked, 1)
    await page.reload()
    await waitForShell(page)
    assert.equal(asked, 2)
    await context.close()
  })

  for (const [failure, fail] of [
    ['an error status', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: '{"Message":"broken"}' })],
    ['no answer', (route) => route.abort('connectionreset')],
  ]) {
    test(`a pre-login request that fails with ${failure} is reported and the application does not start`, async () => {
      const { page, context, consoleMessages } = await openPage(browser)
      await page.route('**/ui/api/pre-login-configuration', fail)
      let configurationAsked = false
      page.on('request', (request) => (configurationAsked ||= isConfiguration(request)))
      await page.goto(host.appUrl)
      const reported = (message) => message.type === 'error' && message.text.startsWith('Could not load the pre-login configuration')
      for (let waited = 0; !consoleMessages.some(reported) && waited < 10000; waited += 50) {
        await page.waitForTimeout(50)
      }
      assert.ok(consoleMessages.some(reported), JSON.stringify(consoleMessages))
      // Nothing follows a failed pre-login request: no application, no configuration request.
      await page.waitForTimeout(300)
      assert.equal(await page.locator('#app').innerHTML(), '')
      assert.equal(configurationAsked, false)
      await context.close()
    })
  }
})

describe('with the dark theme, a custom style sheet and a custom title', () => {
  let host
  let sheetFolder
  before(async () => {
    sheetFolder = mkdtempSync(join(tmpdir(), 'lumora-e2e-css-'))
    const sheet = join(sheetFolder, 'custom.css')
    writeFileSync(
      sheet,
      ':root { --nav-side-bg-color: rgb(1, 2, 3); }\n.side-bar-entry { font-style: italic; }\n.upload-drop-zone { border-style: dotted; }\n',
    )
    host = await startDevHost({
      sampleData: false,
      lumora: { Theme: 'dark', CustomCssPath: sheet, CustomTitle: 'Radiology <archive>' },
    })
  })
  after(async () => {
    await host?.stop()
    rmSync(sheetFolder, { recursive: true, force: true })
  })

  test("the dark colour mode, the administrator's colours and title take effect", async () => {
    const { page, context } = await openPage(browser)
    await page.goto(host.appUrl)
    await waitForShell(page)
    await until(page, 'dark colour mode', () => document.documentElement.getAttribute('data-bs-theme') === 'dark')
    await until(page, 'the custom title', () => document.title === 'Radiology <archive>')
    const menu = await sideMenu(page).evaluate((element) => getComputedStyle(element).backgroundColor)
    assert.equal(menu, 'rgb(1, 2, 3)')
    const entry = await sideMenu(page)
      .getByRole('link', { name: /All local Studies/ })
      .evaluate((element) => getComputedStyle(element).fontStyle)
    assert.equal(entry, 'italic')
    // Bootstrap's dark mode darkens the page itself.
    const body = await page.locator('body').evaluate((element) => getComputedStyle(element).backgroundColor)
    assert.notEqual(body, 'rgb(255, 255, 255)')
    await context.close()
  })

  test("the administrator's rules also win over the styles of parts loaded later, such as the upload zone", async () => {
    const { page, context } = await openPage(browser)
    await page.goto(host.appUrl)
    await waitForShell(page)
    await sideMenu(page).getByRole('button', { name: 'Upload' }).click()
    const zone = page.locator('.upload-drop-zone')
    await zone.waitFor()
    // The zone's own rule (a dashed border) has arrived once its style sheet has.
    await until(
      page,
      'the upload zone styled',
      () => getComputedStyle(document.querySelector('.upload-drop-zone')).borderTopWidth === '2px',
    )
    assert.equal(await zone.evaluate((element) => getComputedStyle(element).borderTopStyle), 'dotted')
    await context.close()
  })
})
