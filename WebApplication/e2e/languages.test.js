import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { sideMenu, waitForShell } from './support/shell.js'

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

const localStudies = { en: 'All local Studies', fr: 'Toutes les études locales', de: 'Alle lokalen Studien' }

async function openShell(host, locale) {
  const opened = await openPage(browser, { locale })
  await opened.page.goto(host.appUrl)
  await waitForShell(opened.page)
  return opened
}

const picker = (page) => sideMenu(page).locator('.language-picker')

describe('with French as the only language', () => {
  let host
  before(async () => {
    host = await startDevHost({ sampleData: false, lumora: { UiOptions: { AvailableLanguages: ['fr'] } } })
  })
  after(async () => {
    await host?.stop()
  })

  test('speaks French to a German-speaking browser and offers no picker', async () => {
    const { page, context } = await openShell(host, 'de-DE')
    await sideMenu(page)
      .getByRole('link', { name: new RegExp(localStudies.fr) })
      .waitFor()
    assert.equal(await picker(page).count(), 0)
    await context.close()
  })
})

describe('with English and French offered, and no default', () => {
  let host
  before(async () => {
    host = await startDevHost({ sampleData: false, lumora: { UiOptions: { AvailableLanguages: ['en', 'fr'], DefaultLanguage: null } } })
  })
  after(async () => {
    await host?.stop()
  })

  test('follows the browser preference by its first part, even to a language not offered', async () => {
    const { page, context } = await openShell(host, 'de-CH')
    await sideMenu(page)
      .getByRole('link', { name: new RegExp(localStudies.de) })
      .waitFor()
    await picker(page)
      .getByRole('button', { name: /Deutsch/ })
      .waitFor()
    await context.close()
  })

  test('keeps the language the user picked for the next visit', async () => {
    const { page, context } = await openShell(host, 'en-US')
    await sideMenu(page)
      .getByRole('link', { name: new RegExp(localStudies.en) })
      .waitFor()
    await picker(page)
      .getByRole('button', { name: /English/ })
      .click()
    const choices = await picker(page).getByRole('button').allInnerTexts()
    assert.deepEqual(
      choices.slice(1).map((text) => text.trim()),
      ['English', 'Français'],
    )
    await picker(page).getByRole('button', { name: 'Français' }).click()
    await sideMenu(page)
      .getByRole('link', { name: new RegExp(localStudies.fr) })
      .waitFor()
    await page.reload()
    await waitForShell(page)
    await sideMenu(page)
      .getByRole('link', { name: new RegExp(localStudies.fr) })
      .waitFor()
    await picker(page)
      .getByRole('button', { name: /Français/ })
      .waitFor()
    await context.close()
  })
})
