import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { waitForShell } from './support/shell.js'

let browser
let host
before(async () => {
  browser = await launchBrowser()
  host = await startDevHost({ sampleData: false })
})
after(async () => {
  await browser?.close()
  await host?.stop()
})

describe('addresses inside the application', () => {
  test('the application root without its final slash moves on to it, with no failed answer and no console error', async () => {
    // Whether the assets asked for against the wrong folder are answered before the page moves
    // on is a race: a few visits show it.
    for (let visit = 0; visit < 3; visit++) {
      const { page, context, consoleMessages, failedRequests } = await openPage(browser)
      await page.goto(host.appUrl.replace(/\/$/, ''))
      await waitForShell(page)
      assert.equal(new URL(page.url()).pathname, new URL(host.appUrl).pathname)
      // Requests that the redirect cancels are no fault; an answer of 404 is.
      assert.deepEqual(
        failedRequests.filter((entry) => /^\d{3} /.test(entry)),
        [],
      )
      assert.deepEqual(
        consoleMessages.filter((message) => message.type === 'error'),
        [],
      )
      await context.close()
    }
  })

  test('an unknown page says so and shows the path asked for as text', async () => {
    const { page, context } = await openPage(browser)
    await page.goto(`${host.appUrl}#/no/such/<b>page</b>`)
    const alert = page.getByRole('alert')
    await alert.filter({ hasText: 'Page not found!' }).waitFor()
    assert.match(await alert.innerText(), /\/no\/such\/(<|%3C)b(>|%3E)page/)
    assert.equal(await alert.locator('b').count(), 0)
    await context.close()
  })
})

describe('a credential in the page address', () => {
  for (const name of ['token', 'auth-token']) {
    test(`"${name}" is sent as a header of that name and leaves the address bar`, async () => {
      const { page, context, consoleMessages } = await openPage(browser)
      const secret = `secret-${name}-4711`
      const headersSeen = []
      const referrers = []
      page.on('request', (request) => {
        if (request.url().startsWith(`${host.baseUrl}/system`)) {
          headersSeen.push(request.headers()[name])
        }
        referrers.push(
          request.allHeaders().then(
            (headers) => headers.referer ?? '',
            () => '',
          ),
        )
      })
      await page.goto(`${host.appUrl}?${name}=${secret}#/`)
      await waitForShell(page)
      assert.deepEqual(headersSeen, [secret])
      // The page's own scripts, styles and first API calls leave while the address still holds it.
      const sent = await Promise.all(referrers)
      assert.ok(sent.length > 3)
      assert.deepEqual(
        sent.filter((referrer) => referrer.includes(secret)),
        [],
      )
      assert.equal(new URL(page.url()).search, '')
      assert.equal(page.url().includes(secret), false)
      assert.equal(
        consoleMessages.some((message) => message.text.includes(secret)),
        false,
      )
      assert.equal(await page.evaluate((key) => window.localStorage.getItem(key), name), null)
      await context.close()
    })
  }
})
