import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { freePort, startDevHost } from './support/devHost.js'
import { startIdentityProvider } from './support/identityProvider.js'
import { sideMenu, until, waitForShell } from './support/shell.js'

// The interface as different users against the dev host's access-control stand-in: tokens in
// the page address, and the login through a real OpenID Connect provider.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

const ADMIN = 'admin-token-of-the-harness'
const ROLES = {
  'available-labels': [],
  roles: {
    admin: { permissions: ['all', 'admin-permissions'], 'authorized-labels': ['*'] },
    doctor: { permissions: ['view', 'download', 'delete', 'settings'], 'authorized-labels': ['*'] },
    student: { permissions: ['view'], 'authorized-labels': ['teaching'] },
  },
}
const UI_OPTIONS = { EnableDeleteResources: true, EnableSettings: true }

// The host's configuration with the stand-in on: an "Authorization" section, the roles, and
// users whose tokens go in the page address.
function accessControl(users, extra = {}) {
  return {
    Authorization: { WebServiceRootUrl: 'http://127.0.0.1/auth/', CheckedLevel: 'studies' },
    DevHost: { Users: [{ Name: 'harness', Token: ADMIN, Role: 'admin' }, ...users], Roles: ROLES, ...extra },
  }
}

const studyRows = (page) => page.locator('tr.study-row')
const bulkGroup = (page) => page.locator('.study-table-actions .resource-button-group')

async function listedDescriptions(page) {
  await page.locator('tr.study-row').first().waitFor()
  return studyRows(page).evaluateAll((rows) => rows.map((row) => row.textContent))
}

describe('users whose token is in the address', () => {
  let host
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: UI_OPTIONS },
      host: accessControl([
        { Name: 'Dr Admin', Token: 'token-of-the-admin', Role: 'admin' },
        { Name: 'A student', Token: 'token-of-a-student', Role: 'student' },
      ]),
      headers: { token: ADMIN },
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('a token in the address becomes a header and leaves the address bar', async () => {
    const { page, context } = await openPage(browser)
    const sent = []
    page.on('request', (request) => {
      const path = new URL(request.url()).pathname
      if (!path.startsWith('/ui/app/') && !path.startsWith('/ui/api/pre-login')) {
        sent.push(`${path} ${request.headers().token}`)
      }
    })
    await page.goto(`${host.appUrl}?token=token-of-a-student#/`)
    await waitForShell(page)
    assert.equal(new URL(page.url()).searchParams.has('token'), false, 'the token is taken out of the address')
    assert.ok(!page.url().includes('token-of-a-student'))
    await until(page, 'the study list', () => document.querySelectorAll('tr.study-row').length > 0)
    assert.ok(sent.length > 0, 'the interface asked the host')
    for (const request of sent) {
      assert.ok(request.endsWith(' token-of-a-student'), `${request}: every request carries the token header`)
    }

    // A reload of the tab keeps the user without the token in the address.
    await page.reload()
    await waitForShell(page)
    assert.equal((await listedDescriptions(page)).length, 1)
    await context.close()
  })

  test('a student limited to a label sees only those studies and no delete or settings', async () => {
    const { page, context } = await openPage(browser)
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(`${host.appUrl}?token=token-of-a-student`)
    await waitForShell(page)
    const listed = await listedDescriptions(page)
    assert.equal(listed.length, 1, `only the study labelled teaching: ${listed}`)
    assert.match(listed[0], /Chest CT/)
    await studyRows(page).locator('input[type="checkbox"]').first().check()
    await bulkGroup(page).waitFor({ state: 'attached' })
    assert.equal(await bulkGroup(page).getByRole('button', { name: 'Delete' }).count(), 0)
    assert.equal(await sideMenu(page).getByRole('button', { name: 'Settings' }).count(), 0)

    // The host refuses what the interface does not offer.
    const studies = await (await fetch(`${host.baseUrl}/studies`, { headers: { token: ADMIN } })).json()
    const refused = await fetch(`${host.baseUrl}/studies/${studies[0]}`, { method: 'DELETE', headers: { token: 'token-of-a-student' } })
    assert.equal(refused.status, 403)
    await context.close()
  })

  test('an administrator sees every study, the delete buttons and the roles pages in the settings', async () => {
    const { page, context } = await openPage(browser)
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(`${host.appUrl}?token=token-of-the-admin`)
    await waitForShell(page)
    assert.equal((await listedDescriptions(page)).length, host.studies)
    await studyRows(page).locator('input[type="checkbox"]').first().check()
    await bulkGroup(page).getByRole('button', { name: 'Delete' }).waitFor()
    await sideMenu(page).getByRole('button', { name: 'Settings' }).click()
    await sideMenu(page).getByRole('link', { name: 'Permissions' }).waitFor()
    await context.close()
  })
  test('a download asks the stand-in for a token that opens exactly the chosen study', async () => {
    const { page, context } = await openPage(browser)
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(`${host.appUrl}?token=token-of-the-admin`)
    await waitForShell(page)
    await studyRows(page).locator('input[type="checkbox"]').first().check()
    const download = page.waitForEvent('download')
    await bulkGroup(page).getByRole('button', { name: 'Download ZIP' }).click()
    const address = new URL((await download).url())
    const token = address.searchParams.get('token')
    assert.match(token, /^[0-9a-f]{64}$/, "a token of the stand-in, not the user's own")
    const [chosen] = address.searchParams.get('resources').split(',')

    const studies = await (await fetch(`${host.baseUrl}/studies`, { headers: { token: ADMIN } })).json()
    for (const study of studies) {
      const answer = await fetch(`${host.baseUrl}/studies/${study}?token=${token}`)
      assert.equal(answer.status, study === chosen ? 200 : 403, study)
    }
    await context.close()
  })
})

describe('the login through the identity provider', () => {
  let host
  let provider
  before(async () => {
    provider = await startIdentityProvider({
      port: await freePort(),
      users: [
        { username: 'alice', password: 'alice-password', name: 'Alice Doctor', role: 'doctor' },
        { username: 'bob', password: 'bob-password', name: 'Bob Student', role: 'student' },
      ],
    })
    host = await startDevHost({
      lumora: { UiOptions: UI_OPTIONS, Keycloak: provider.keycloakSettings },
      host: accessControl([], { IdentityProvider: provider.devHostSettings }),
      headers: { token: ADMIN },
    })
    provider.allowApplication(host.appUrl)
  })
  after(async () => {
    await host?.stop()
    await provider?.stop()
  })

  async function signIn(page, username, password, hash = '') {
    await page.goto(host.appUrl + hash)
    await page.getByRole('heading', { name: 'Sign in to lumora' }).waitFor({ timeout: 15000 })
    assert.ok(page.url().startsWith(provider.url), 'the visitor is sent to the provider first')
    await page.getByLabel('Username').fill(username)
    await page.getByLabel('Password').fill(password)
    await page.getByRole('button', { name: 'Sign in' }).click()
  }

  test('signs in and lands in the study list with the options of the user', async () => {
    const { page, context } = await openPage(browser)
    await page.setViewportSize({ width: 1400, height: 900 })
    await signIn(page, 'bob', 'bob-password')
    await waitForShell(page)
    assert.ok(page.url().startsWith(host.appUrl))
    assert.ok(!/[?&#](code|state|session_state)=/.test(page.url()), `the login response is cleaned from ${page.url()}`)
    await sideMenu(page).getByRole('button', { name: 'bob' }).waitFor()
    const listed = await listedDescriptions(page)
    assert.equal(listed.length, 1, 'bob is a student: the teaching study only')
    await studyRows(page).locator('input[type="checkbox"]').first().check()
    await bulkGroup(page).waitFor({ state: 'attached' })
    assert.equal(await bulkGroup(page).getByRole('button', { name: 'Delete' }).count(), 0)
    await context.close()
  })

  test('a doctor sees every study and may delete', async () => {
    const { page, context } = await openPage(browser)
    await page.setViewportSize({ width: 1400, height: 900 })
    await signIn(page, 'alice', 'alice-password')
    await waitForShell(page)
    await sideMenu(page).getByRole('button', { name: 'alice' }).waitFor()
    assert.equal((await listedDescriptions(page)).length, host.studies)
    await studyRows(page).locator('input[type="checkbox"]').first().check()
    await bulkGroup(page).getByRole('button', { name: 'Delete' }).waitFor()
    await context.close()
  })

  test('a filtered address comes back from the login with its filter whole', async () => {
    const { page, context } = await openPage(browser)
    await signIn(page, 'alice', 'alice-password', '#/filtered-studies?StudyDescription=Chest%20%26%20Brain%2B')
    await waitForShell(page)
    assert.equal(await page.getByPlaceholder('Chest', { exact: true }).inputValue(), 'Chest & Brain+')
    await context.close()
  })

  test('a wrong password keeps the visitor at the provider', async () => {
    const { page, context } = await openPage(browser)
    await signIn(page, 'alice', 'not-her-password')
    await page.getByRole('alert').filter({ hasText: 'Invalid username or password.' }).waitFor()
    assert.ok(page.url().startsWith(provider.url))
    await context.close()
  })

  test('logging out ends the session at the provider, which asks to sign in again', async () => {
    const { page, context } = await openPage(browser)
    await signIn(page, 'alice', 'alice-password')
    await waitForShell(page)
    await sideMenu(page).getByRole('button', { name: 'alice' }).click()
    await sideMenu(page).getByRole('button', { name: 'Logout' }).click()
    await page.getByRole('button', { name: 'Sign out' }).click()
    await page.getByRole('heading', { name: 'Sign in to lumora' }).waitFor({ timeout: 15000 })
    assert.ok(page.url().startsWith(provider.url), 'back at the provider, signed out')
    await context.close()
  })

  test('the host refuses a token the provider did not sign', async () => {
    const forged =
      ['{"alg":"RS256","kid":"x"}', '{"iss":"x","aud":"urn:lumora:devhost","exp":9999999999}']
        .map((part) => Buffer.from(part).toString('base64url'))
        .join('.') + '.c2lnbmF0dXJl'
    const answer = await fetch(`${host.baseUrl}/studies`, { headers: { Authorization: `Bearer ${forged}` } })
    assert.equal(answer.status, 401)
  })
})
