import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { waitForShell } from './support/shell.js'
import { VIEWER_EXTENSIONS, readStandIn } from './support/viewerStandIns.js'

// Share links land on the token landing page, which asks the dev host's access-control stand-in
// to decode the token and goes where the token leads, or says why it was refused.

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
  roles: { admin: { permissions: ['all', 'admin-permissions'], 'authorized-labels': ['*'] } },
}

describe('the token landing page', () => {
  let host
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: { EnableShares: true, ShareDurations: [0, 7], DefaultShareDuration: 7 } },
      host: {
        Authorization: { WebServiceRootUrl: 'http://127.0.0.1/auth/', CheckedLevel: 'studies' },
        DevHost: { Users: [{ Name: 'harness', Token: ADMIN, Role: 'admin' }], Roles: ROLES, Extensions: VIEWER_EXTENSIONS },
      },
      headers: { token: ADMIN },
    })
  })
  after(async () => {
    await host?.stop()
  })

  const landingAddress = (token) => `${host.baseUrl}/ui/app/token-landing.html?token=${encodeURIComponent(token)}`

  test('a share link made in the study list opens its viewer page through the landing page', async () => {
    const { page, context } = await openPage(browser)
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(`${host.appUrl}?token=${ADMIN}`)
    await waitForShell(page)
    const row = page.locator('tr.study-row').first()
    await row.locator('input[type="checkbox"]').check()
    await page.locator('.study-table-actions .resource-button-group').getByRole('button', { name: 'Share' }).click()
    const dialog = page.locator('.share-modal.show')
    const creation = page.waitForRequest((request) => request.method() === 'PUT' && request.url().includes('/auth/tokens/'))
    await dialog.getByRole('button', { name: 'Share', exact: true }).click()
    const [{ MorvaneId: sharedId }] = (await creation).postDataJSON().Resources
    const shared = await (await fetch(`${host.baseUrl}/studies/${sharedId}`, { headers: { token: ADMIN } })).json()
    const input = dialog.locator('input[readonly]')
    await page.waitForFunction((element) => element.value !== '', await input.elementHandle())
    const link = await input.inputValue()
    assert.match(link, /\/ui\/app\/token-landing\.html\?token=[0-9a-f]{64}$/)
    const token = new URL(link).searchParams.get('token')

    const fresh = await context.browser().newContext()
    const visitor = await fresh.newPage()
    const decoded = visitor.waitForRequest((request) => request.url().endsWith('/auth/tokens/decode'))
    await visitor.goto(link)
    assert.deepEqual((await decoded).postDataJSON(), { TokenKey: 'token', TokenValue: token })
    await visitor.waitForURL(/\/tiber-viewer\/index\.html/)
    assert.equal(new URL(visitor.url()).searchParams.get('token'), token)
    const shown = await readStandIn(visitor)
    assert.equal(shown.viewer, 'tiber-viewer')
    assert.deepEqual(
      shown.opened,
      [{ level: 'study', by: 'StudyInstanceUID', value: shared.MainDicomTags.StudyInstanceUID }],
      'the viewer shows the shared study',
    )
    await fresh.close()
    await context.close()
  })

  test('a refused token shows why, and the landing address no longer shows it', async (t) => {
    const [study] = await (await fetch(`${host.baseUrl}/studies`, { headers: { token: ADMIN } })).json()
    const created = await fetch(`${host.baseUrl}/auth/tokens/tiber-app-publication`, {
      method: 'PUT',
      headers: { token: ADMIN, 'content-type': 'application/json' },
      body: JSON.stringify({ Resources: [{ MorvaneId: study, Level: 'study' }], ValidityDuration: 1 }),
    })
    assert.equal(created.status, 200)
    const expired = (await created.json()).Token
    await new Promise((resolve) => setTimeout(resolve, 2100))

    const cases = [
      ['an expired token', expired, 'token.error_token_expired_html'],
      ['a text that is no token', 'not-a-token-of-ours', 'token.error_token_invalid_html'],
      ['a token never issued', 'ab'.repeat(32), 'token.error_token_unknown_html'],
    ]
    const english = (await import('../src/locales/en.json', { with: { type: 'json' } })).default
    for (const [name, token, key] of cases) {
      await t.test(name, async () => {
        const { page, context } = await openPage(browser)
        await page.goto(landingAddress(token))
        const shown = page.locator('#app-landing .token-refused')
        await shown.waitFor()
        const [group, entry] = key.split('.')
        const expected = english[group][entry].replace(/<[^>]*>/g, '')
        const text = async () => (await shown.textContent()).replace(/\s+/g, ' ').trim()
        assert.equal(await text(), expected.replace(/\s+/g, ' ').trim())
        assert.ok(!page.url().includes(token), 'the token left the address bar')
        // A reload decodes the token kept for the tab, and tells the same reason.
        const decoded = page.waitForRequest((request) => request.url().endsWith('/auth/tokens/decode'))
        await page.reload()
        assert.deepEqual((await decoded).postDataJSON(), { TokenKey: 'token', TokenValue: token })
        await shown.waitFor()
        assert.equal(await text(), expected.replace(/\s+/g, ' ').trim(), 'after a reload')
        await context.close()
      })
    }
  })
})
