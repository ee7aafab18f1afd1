import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until, waitForShell } from './support/shell.js'

// The build leaves out of the shared style sheet the Bootstrap rules that no page can use, judged
// by the words of the sources. Here the pages themselves say which Bootstrap classes they put on
// their elements (those written in templates, composed by scripts or added by Bootstrap's own
// dialog code), screen after screen, and every one of them must have its rules in the style
// sheets the page loaded.

const bootstrapSheet = readFileSync(new URL('../node_modules/bootstrap/dist/css/bootstrap.min.css', import.meta.url), 'utf8')
const BOOTSTRAP_CLASSES = new Set([...bootstrapSheet.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((match) => match[1]))

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

// The classes on the page's elements now, and the classes its style sheets' rules name.
const classesOnPage = (page) =>
  page.evaluate(() => [...new Set([...document.querySelectorAll('*')].flatMap((element) => [...element.classList]))])
const classesStyled = (page) =>
  page.evaluate(() => {
    const names = new Set()
    const walk = (rules) => {
      for (const rule of rules) {
        for (const [, name] of (rule.selectorText ?? '').matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)) names.add(name)
        if (rule.cssRules) walk(rule.cssRules)
      }
    }
    for (const sheet of document.styleSheets) walk(sheet.cssRules)
    return [...names]
  })

describe('the Bootstrap classes the pages use', () => {
  let host
  before(async () => {
    host = await startDevHost({
      lumora: {
        UiOptions: { EnableUpload: true, EnableDeleteResources: true, EnableEditLabels: true, EnableDownloadZip: true, EnableShares: true },
      },
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('have their rules in the style sheets, on every screen visited', async () => {
    const { page, context } = await openPage(browser)
    await page.setViewportSize({ width: 1400, height: 900 })
    const seen = new Set()
    const unstyled = new Map()
    const look = async (screen) => {
      const styled = new Set(await classesStyled(page))
      for (const name of await classesOnPage(page)) {
        seen.add(name)
        if (BOOTSTRAP_CLASSES.has(name) && !styled.has(name) && !unstyled.has(name)) unstyled.set(name, screen)
      }
    }

    await page.goto(host.appUrl)
    await waitForShell(page)
    await page.locator('tr.study-row').first().waitFor()
    await look('study list')

    const group = page.locator('tbody.study-row-group').first()
    await group.locator('tr.study-row td.study-cell').first().click()
    await group.locator('.study-details .series-table[aria-busy="false"]').waitFor()
    await group.locator('tr.series-row').first().click()
    await group.locator('tbody.series-unfolded').first().waitFor()
    await look('a study and a series unfolded')

    await group.locator('.study-details-actions').getByRole('button', { name: 'Delete', exact: true }).click()
    const dialog = page.locator('.modal.show')
    await dialog.waitFor()
    await until(page, 'the dialog faded in', () => getComputedStyle(document.querySelector('.modal.show')).opacity === '1')
    await look('the delete dialog')
    await dialog.locator('.modal-footer').getByRole('button', { name: 'Cancel', exact: true }).click()
    await dialog.waitFor({ state: 'hidden' })

    for (const route of ['#/settings', '#/settings-labels']) {
      await page.goto(`${host.appUrl}${route}`)
      await waitForShell(page)
      await page.waitForLoadState('networkidle')
      await look(route)
    }
    for (const other of ['token-landing.html', 'retrieve-and-view.html']) {
      await page.goto(new URL(other, host.appUrl).href)
      await page.waitForLoadState('networkidle')
      await look(other)
    }

    // the walk did reach Bootstrap's components, its dialog included
    for (const name of ['btn', 'table', 'modal', 'modal-dialog', 'modal-backdrop', 'show'])
      assert.ok(seen.has(name), `no element had the class ${name}`)
    assert.deepEqual(Object.fromEntries(unstyled), {})
    await context.close()
  })
})
