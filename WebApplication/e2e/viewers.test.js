import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { waitForShell } from './support/shell.js'

// Each viewer button of a study opens that viewer's stand-in page on the dev host, which shows
// the arguments of the address it was opened with.

let browser
before(async () => { browser = await launchBrowser() })
after(async () => { await browser?.close() })

const VIEWERS = ['tiber-viewer', 'volview']

describe('the viewer buttons of a study', () => {
  let host
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: { ViewersOrdering: VIEWERS } },
      host: { DevHost: { Extensions: VIEWERS.map((ID) => ({ ID, Version: '1.0', Description: `${ID} stand-in` })) } },
    })
  })
  after(async () => { await host?.stop() })

  const cases = [
    { viewer: 'tiber-viewer', title: 'View in TiberViewer', argument: 'study', expected: (study) => study.MainDicomTags.StudyInstanceUID },
    { viewer: 'volview', title: 'View in VolView', argument: 'urls', expected: (study) => `[../studies/${study.ID}/archive]` },
  ]
  for (const { viewer, title, argument, expected } of cases) {
    test(`${title} opens its stand-in with the study`, async () => {
      const [, study] = await (await fetch(`${host.baseUrl}/studies?expand`)).json()
      const { page, context } = await openPage(browser)
      await page.setViewportSize({ width: 1400, height: 900 })
      await page.goto(`${host.appUrl}#/filtered-studies?StudyInstanceUID=${encodeURIComponent(study.MainDicomTags.StudyInstanceUID)}`)
      await waitForShell(page)
      const row = page.locator('tr.study-row').first()
      await row.locator('td.study-cell').first().click()
      const button = page.locator('.study-details-actions').getByRole('button', { name: title })
      await button.waitFor()
      const [opened] = await Promise.all([context.waitForEvent('page'), button.click()])
      await opened.waitForLoadState()
      assert.equal(await opened.locator('#viewer').textContent(), viewer)
      assert.equal(await opened.locator(`#arguments [data-argument="${argument}"]`).textContent(), expected(study))
      await context.close()
    })
  }
})
