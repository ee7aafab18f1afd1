import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until, waitForShell } from './support/shell.js'

// The study list with the keyboard alone: no click, no mouse. The first filter field is given
// the focus as a visitor's first Tab would; everything after is keys.
//
// The generated data set: four studies of four patients; "Chest CT" (LUM-0001, Dupont^Émilie)
// holds a CT series of two slices and a structured report.

let browser
let host

before(async () => {
  browser = await launchBrowser()
  host = await startDevHost()
})
after(async () => {
  await browser?.close()
  await host?.stop()
})

async function openList() {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 1000 })
  await opened.page.goto(host.appUrl)
  await waitForShell(opened.page)
  await until(opened.page, 'the four studies', () => document.querySelectorAll('tr.study-row').length === 4)
  await opened.page.locator('input[name="PatientName"]').focus()
  return opened
}

// What has the focus: its tag, classes, accessible attributes and text.
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement
    return {
      tag: element.tagName.toLowerCase(),
      classes: [...element.classList],
      expanded: element.getAttribute('aria-expanded'),
      label: element.getAttribute('aria-label') ?? element.getAttribute('title') ?? '',
      text: element.textContent.trim(),
    }
  })

// Presses Tab (or Shift+Tab) until the focus is on what `reached` accepts; fails after `most`.
async function tabUntil(page, description, reached, { most = 80, key = 'Tab' } = {}) {
  for (let presses = 0; presses < most; presses++) {
    await page.keyboard.press(key)
    if (reached(await focused(page))) {
      return
    }
  }
  throw new Error(`${description}: not reached after ${most} presses of ${key} (on ${JSON.stringify(await focused(page))})`)
}

const isStudyRow = (element) => element.classes.includes('study-row')
const rowText = (element) => element.text.replace(/\s+/g, ' ')

// Tabs into the list, then walks down to the study of that description.
async function focusStudy(page, description) {
  await tabUntil(page, 'the study list', isStudyRow)
  await page.keyboard.press('Home')
  for (let presses = 0; presses < 4 && !(await focused(page)).text.includes(description); presses++) {
    await page.keyboard.press('ArrowDown')
  }
  assert.ok((await focused(page)).text.includes(description), `the study "${description}" has the focus`)
}

describe('the study list with the keyboard alone', () => {
  test('moves between studies with the arrow keys, Home and End; Enter and Space unfold and fold', async () => {
    const { page, context } = await openList()
    await tabUntil(page, 'the first study', isStudyRow)
    const rows = await page.locator('tr.study-row').evaluateAll((found) => found.map((row) => row.textContent.replace(/\s+/g, ' ').trim()))
    assert.equal(rowText(await focused(page)), rows[0])
    await page.keyboard.press('ArrowDown')
    assert.equal(rowText(await focused(page)), rows[1])
    await page.keyboard.press('End')
    assert.equal(rowText(await focused(page)), rows[3])
    await page.keyboard.press('ArrowDown')
    assert.equal(rowText(await focused(page)), rows[3], 'the last row stays focused')
    await page.keyboard.press('Home')
    assert.equal(rowText(await focused(page)), rows[0])
    await page.keyboard.press('ArrowDown')

    // the second row is now the list's tab stop: leaving the list and coming back lands on it
    await page.keyboard.press('Shift+Tab')
    await tabUntil(page, 'back to the list', isStudyRow)
    assert.equal(rowText(await focused(page)), rows[1])
    // and no other row is in the tab order
    const tabStops = await page.locator('tr.study-row[tabindex="0"]').count()
    assert.equal(tabStops, 1)

    assert.equal((await focused(page)).expanded, 'false')
    await page.keyboard.press('Enter')
    const second = page.locator('tbody.study-row-group').nth(1)
    await second.locator('.study-details').waitFor()
    assert.equal((await focused(page)).expanded, 'true')
    await page.keyboard.press('Space')
    await second.locator('.study-details').waitFor({ state: 'detached' })
    assert.equal((await focused(page)).expanded, 'false')
    // as in a tree grid, the right arrow unfolds and the left one folds
    await page.keyboard.press('ArrowRight')
    await second.locator('.study-details').waitFor()
    await page.keyboard.press('ArrowRight')
    assert.equal((await focused(page)).expanded, 'true')
    await page.keyboard.press('ArrowLeft')
    await second.locator('.study-details').waitFor({ state: 'detached' })
    await context.close()
  })

  test("the row's check box says what it selects and toggles with its own key, without unfolding the study", async () => {
    const { page, context } = await openList()
    await focusStudy(page, 'Chest CT')
    await page.keyboard.press('Tab')
    const box = await focused(page)
    assert.equal(box.tag, 'input')
    assert.equal(box.label, 'Select study of Dupont^Émilie, 20240101')
    await page.keyboard.press('Space')
    const group = page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: 'Chest CT' }) })
    assert.ok(await group.locator('input[type="checkbox"]').isChecked())
    assert.equal(await group.locator('.study-details').count(), 0)
    await context.close()
  })

  test('opens a study, one of its series and an instance, downloads its file, and a dialog gives the focus back', async () => {
    const { page, context } = await openList()
    await focusStudy(page, 'Chest CT')
    await page.keyboard.press('Enter')
    const study = page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: 'Chest CT' }) })
    await study.locator('.series-table[aria-busy="false"]').waitFor()

    // the details' buttons come in order, then the series, the first of them in the tab order
    await tabUntil(page, 'the first series', (element) => element.classes.includes('series-row'))
    assert.equal((await focused(page)).text, '1Axial 5mmCT2')
    await page.keyboard.press('Enter')
    const series = study.locator('tbody.series-row-group').first()
    await series.locator('.instance-table[aria-busy="false"]').waitFor()
    await tabUntil(page, 'the first instance', (element) => element.classes.includes('instance-row'))
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Space')
    const instance = series.locator('tbody.instance-row-group').nth(1)
    await instance.locator('.instance-details[aria-busy="false"]').waitFor()

    await tabUntil(page, 'the download button', (element) => element.label === 'Download DICOM file')
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Enter')])
    const file = readFileSync(await download.path())
    assert.equal(file.subarray(128, 132).toString('latin1'), 'DICM', 'a DICOM file with its preamble')

    // the delete dialog, opened and closed by keys, gives the focus back to its button
    await tabUntil(page, 'the delete button', (element) => element.label === 'Delete')
    await page.keyboard.press('Enter')
    const dialog = page.getByRole('dialog')
    await dialog.waitFor()
    await until(page, 'the focus in the dialog', () => document.activeElement.closest('.modal') !== null)
    await page.keyboard.press('Escape')
    await dialog.waitFor({ state: 'hidden' })
    await until(page, 'the focus back on the delete button', () => document.activeElement.getAttribute('title') === 'Delete')

    // confirmed, the instance leaves: the focus goes to its series' row
    await page.keyboard.press('Enter')
    await dialog.waitFor()
    await until(page, 'the focus in the dialog', () => document.activeElement.closest('.modal') !== null)
    await tabUntil(page, "the dialog's delete button", (element) => element.tag === 'button' && element.text === 'Delete')
    await page.keyboard.press('Enter')
    await until(page, 'one instance left', () => document.querySelectorAll('.instance-table tr.instance-row').length === 1)
    await until(page, 'the focus on the series row', () => document.activeElement.classList.contains('series-row'))
    await context.close()
  })

  test('the status line is a live region that tells the count of studies shown', async () => {
    const { page, context } = await openList()
    const status = page.getByRole('status')
    assert.equal(await status.getAttribute('aria-live'), 'polite')
    await status.getByText('Studies shown: 4').waitFor()
    await page.keyboard.type('Dupont')
    await status.getByText('Studies shown: 1').waitFor()
    await context.close()
  })
})
