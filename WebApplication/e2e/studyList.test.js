import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { after, before, describe, test } from 'node:test'
import { promisify } from 'node:util'
import { launchBrowser, openPage } from './support/browser.js'
import { sampleDataGenerator } from './support/buildOutputs.js'
import { startDevHost } from './support/devHost.js'
import { loadSampleData } from './support/sampleData.js'
import { sideMenu, until, waitForShell } from './support/shell.js'

// Twelve generated studies: eight patients (Smith^John is LUM-0002, twice), study dates in
// 2021 to 2024, labels on every third study. One study is moved to today for the date presets.

const STUDIES = 12
let browser
let dataFolder

before(async () => {
  browser = await launchBrowser()
  dataFolder = mkdtempSync(join(tmpdir(), 'lumora-e2e-study-list-'))
  await promisify(execFile)(sampleDataGenerator(), [dataFolder, '--studies', String(STUDIES), '--slices', '1', '--size', '16'])
})
after(async () => {
  await browser?.close()
  if (dataFolder) {
    rmSync(dataFolder, { recursive: true, force: true })
  }
})

const today = () => {
  const now = new Date()
  return `${now.getFullYear()}${String(now.getMonth() + 1).padStart(2, '0')}${String(now.getDate()).padStart(2, '0')}`
}

async function startHostWithStudies(uiOptions) {
  const host = await startDevHost({ sampleData: false, lumora: { UiOptions: uiOptions } })
  await loadSampleData(host.baseUrl, dataFolder)
  const [first] = await (await fetch(`${host.baseUrl}/studies`)).json()
  const modified = await fetch(`${host.baseUrl}/studies/${first}/modify`, {
    method: 'POST',
    body: JSON.stringify({ Replace: { StudyDate: today(), StudyDescription: 'Seen today' }, KeepSource: false, Force: true }),
  })
  assert.ok(modified.ok, `the study of today could not be made: ${modified.status}`)
  return host
}

async function untilEveryStudyIsStable(host) {
  const deadline = Date.now() + 60000
  for (;;) {
    const answer = await fetch(`${host.baseUrl}/tools/find`, {
      method: 'POST',
      body: JSON.stringify({ Level: 'Study', Query: {}, Expand: true }),
    })
    const studies = await answer.json()
    if (studies.every((study) => study.IsStable)) {
      return
    }
    assert.ok(Date.now() < deadline, 'the studies never became stable')
    await new Promise((resolve) => setTimeout(resolve, 200))
  }
}

// The page with the list shown, and every tools/find the page sends.
async function openList(host, hash = '') {
  const opened = await openPage(browser)
  const finds = []
  opened.page.on('request', (request) => {
    if (request.url().endsWith('/tools/find') && request.method() === 'POST') {
      finds.push(request.postDataJSON())
    }
  })
  await opened.page.setViewportSize({ width: 1400, height: 900 })
  await opened.page.goto(host.appUrl + hash)
  await waitForShell(opened.page)
  return { ...opened, finds }
}

const rows = (page) => page.locator('tr.study-row')
const status = (page) => page.getByRole('status')
const field = (page, placeholder) => page.getByPlaceholder(placeholder, { exact: true })

// The text of one column in every listed row.
async function columnTexts(page, title) {
  // a header shows an abbreviation when its title does not fit: the title is its tooltip
  const titles = await page.locator('tr.study-table-header > th').evaluateAll((headers) => headers.map((header) => header.title))
  const index = titles.findIndex((text) => text === title)
  assert.notEqual(index, -1, `no column "${title}" in ${titles}`)
  return page.locator(`tr.study-row > td:nth-child(${index + 1})`).allTextContents()
}

async function waitForRows(page, description, count) {
  await until(
    page,
    `${description}: ${count} rows`,
    (expected) =>
      document.querySelectorAll('tr.study-row').length === expected && !document.querySelector('.study-list-status .spinner-border'),
    count,
  )
}

describe('searching as you type, most recent studies without a filter', () => {
  let host
  before(async () => {
    host = await startHostWithStudies({})
  })
  after(async () => {
    await host?.stop()
  })

  test('shows the most recently received studies without a filter, newest first', async () => {
    // The walk follows "NewStudy" and "StableStudy" changes; the host reports a study stable a
    // few seconds after its last instance, so wait for that before the order can be fixed.
    await untilEveryStudyIsStable(host)
    const { page, context } = await openList(host)
    await status(page).getByText('Displaying most recent studies').waitFor()
    const { Changes } = await (await fetch(`${host.baseUrl}/changes?limit=1000`)).json()
    const walked = Changes.filter((change) => change.ChangeType === 'NewStudy' || change.ChangeType === 'StableStudy')
    const newest = [...new Set(walked.reverse().map((change) => change.ID))]
    const expected = []
    for (const id of newest) {
      // the study moved to today replaced its source, which is gone
      const answer = await fetch(`${host.baseUrl}/studies/${id}`)
      if (answer.ok) {
        expected.push((await answer.json()).MainDicomTags.AccessionNumber)
      }
    }
    assert.deepEqual(await columnTexts(page, 'Accession number'), expected)
    await context.close()
  })

  test('three letters of a patient name list that patient after the delay; two letters search nothing', async () => {
    const { page, context, finds } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    await field(page, 'John^Doe').pressSequentially('Sm')
    // a search in another field, started later, answers after the two letters would have
    await field(page, 'Chest').pressSequentially('Brain')
    await waitForRows(page, 'the brain studies', 3)
    assert.deepEqual(
      finds.map((find) => find.Query),
      [{ StudyDescription: '*Brain*' }],
    )
    await field(page, 'Chest').fill('')
    await field(page, 'John^Doe').fill('Smi')
    await waitForRows(page, 'the Smith studies', 2)
    assert.deepEqual(await columnTexts(page, 'Patient Name'), ['Smith^John', 'Smith^John'])
    assert.deepEqual(finds.at(-1).Query, { PatientName: '*Smi*' })
    await until(page, 'the address', () => window.location.hash === '#/filtered-studies?PatientName=Smi')
    await context.close()
  })

  test('a value between double quotes matches exactly', async () => {
    const { page, context } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    await field(page, '1234').first().fill('"LUM-000"')
    await status(page).getByText('No result found!').waitFor()
    await field(page, '1234').first().fill('"LUM-0002"')
    await waitForRows(page, 'exactly LUM-0002', 2)
    await field(page, '1234').first().fill('LUM-000')
    await waitForRows(page, 'every LUM-000x', STUDIES)
    await context.close()
  })

  test('a typed date range, then the preset of today', async () => {
    const { page, context, finds } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    const studyDate = page.locator('input[name="StudyDate"]')
    await studyDate.fill('20240101-20241231')
    await studyDate.press('Enter')
    await until(page, 'the range in the address', () => window.location.hash === '#/filtered-studies?StudyDate=20240101-20241231')
    await waitForRows(page, 'the studies of 2024', 2)
    assert.ok((await columnTexts(page, 'Study Date')).every((date) => date.startsWith('2024')))
    assert.deepEqual(finds.at(-1).Query, { StudyDate: '20240101-20241231' })

    await page.getByRole('columnheader', { name: 'Patient Name' }).click()
    await studyDate.click()
    await page.getByText('Today', { exact: true }).click()
    await until(page, 'today in the address', (date) => window.location.hash === `#/filtered-studies?StudyDate=${date}`, today())
    await waitForRows(page, 'the study of today', 1)
    assert.deepEqual(await columnTexts(page, 'Study Description'), ['Seen today'])
    await context.close()
  })

  test('a seven-character date is marked invalid and searches nothing; a range typed "A - B" is read', async () => {
    const { page, context, finds } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    const studyDate = page.locator('input[name="StudyDate"]')
    await studyDate.fill('2024010')
    await studyDate.press('Enter')
    await until(page, 'the field marked invalid', () =>
      document.querySelector('input[name="StudyDate"]').classList.contains('is-invalid-filter'),
    )
    // nothing may follow: give a search the time it would take to start
    await page.waitForTimeout(800)
    assert.equal(finds.length, 0)
    assert.equal(await page.evaluate(() => window.location.hash), '#/')
    await studyDate.fill('20240101 - 20241231')
    await studyDate.press('Enter')
    await until(page, 'the range in the address', () => window.location.hash === '#/filtered-studies?StudyDate=20240101-20241231')
    await waitForRows(page, 'the studies of 2024', 2)
    assert.equal(await studyDate.evaluate((input) => input.classList.contains('is-invalid-filter')), false)
    await context.close()
  })

  test('the date picker names months and weekdays in the interface language', async () => {
    const opened = await openPage(browser, { locale: 'de-DE' })
    await opened.page.setViewportSize({ width: 1400, height: 900 })
    await opened.page.goto(host.appUrl)
    await waitForShell(opened.page)
    const { page } = opened
    await page.locator('input.date-range-stand-in').first().waitFor({ state: 'detached' })
    await page.locator('input[name="StudyDate"]').click()
    const calendar = page.locator('.dp--menu')
    await calendar.waitFor()
    const month = await page.evaluate(() => new Intl.DateTimeFormat('de-DE', { month: 'short' }).format(new Date()))
    await calendar.getByText('Di', { exact: true }).waitFor()
    assert.equal(await calendar.getByText('Tu', { exact: true }).count(), 0)
    assert.match(await calendar.textContent(), new RegExp(month.replace('.', '')))
    await page.screenshot({ path: `${host.folder}/../lumora-date-picker-de.png` })
    await opened.context.close()
  })

  test('a click on a column header sorts the shown rows by it, both ways, and says so on the header', async () => {
    const { page, context } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    const header = (name) => page.getByRole('columnheader', { name, exact: true })
    const inOrder = (texts, sign) =>
      page.evaluate(
        ([shown, direction]) => {
          const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' })
          return shown.every((text, i) => i === 0 || direction * collator.compare(shown[i - 1], text) <= 0)
        },
        [texts, sign],
      )
    await header('Patient Name').getByRole('button').click()
    assert.equal(await header('Patient Name').getAttribute('aria-sort'), 'ascending')
    assert.ok(await inOrder(await columnTexts(page, 'Patient Name'), 1))
    await header('Patient Name').getByRole('button').press('Enter')
    assert.equal(await header('Patient Name').getAttribute('aria-sort'), 'descending')
    assert.ok(await inOrder(await columnTexts(page, 'Patient Name'), -1))
    await header('Study Date').getByRole('button').click()
    assert.equal(await header('Patient Name').getAttribute('aria-sort'), 'none')
    const dates = await columnTexts(page, 'Study Date')
    assert.deepEqual(dates, [...dates].sort())
    await header('Study Date').getByRole('button').click()
    assert.deepEqual(await columnTexts(page, 'Study Date'), [...dates].sort().reverse())
    await status(page).getByText(`Studies shown: ${STUDIES}`).waitFor()
    await context.close()
  })

  test('the date fields stand in for their picker until it arrives, at the size of the other filters, so nothing moves', async () => {
    const opened = await openPage(browser)
    const { page, context } = opened
    // the picker's chunk is held back until the list has been looked at without it
    let releasePicker
    const pickerHeld = new Promise((resolve) => {
      releasePicker = resolve
    })
    await page.route(/\/datePickerParts-[^/]*\.js$/, async (route) => {
      await pickerHeld
      await route.continue()
    })
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(host.appUrl)
    await waitForRows(page, 'the most recent studies', STUDIES)
    const sizes = () =>
      page.evaluate(() => {
        const height = (selector) => document.querySelector(selector).getBoundingClientRect().height
        return {
          date: height('input[name="StudyDate"]'),
          text: height('input[name="PatientName"]'),
          filters: height('tr.study-table-filters'),
        }
      })
    const studyDate = page.locator('input[name="StudyDate"]')
    assert.equal(await studyDate.getAttribute('readonly'), '')
    const before = await sizes()
    assert.equal(before.date, before.text)
    releasePicker()
    await until(page, 'the picker in place', () => !document.querySelector('input.date-range-stand-in'))
    assert.equal(await studyDate.getAttribute('readonly'), null)
    assert.deepEqual(await sizes(), before)
    await context.close()
  })

  test('the modality filter lists only the studies with the checked modality', async () => {
    const { page, context } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    await page.getByRole('button', { name: 'All', exact: true }).click()
    await page.getByRole('checkbox', { name: 'None', exact: true }).check()
    await status(page).getByText('Displaying most recent studies').waitFor()
    await page.getByRole('checkbox', { name: 'US', exact: true }).check()
    await until(page, 'the modality in the address', () => window.location.hash === '#/filtered-studies?ModalitiesInStudy=US')
    await waitForRows(page, 'the ultrasound studies', 3)
    assert.deepEqual(await columnTexts(page, 'Modalities in Study'), ['US', 'US', 'US'])
    await page.getByRole('button', { name: 'Close', exact: true }).click()
    await context.close()
  })

  test('a label clicked in the side menu lists the studies carrying it', async () => {
    const { page, context } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    await sideMenu(page).getByRole('button', { name: 'research', exact: true }).click()
    await until(page, 'the label in the address', () => window.location.hash === '#/filtered-studies?labels=research')
    await waitForRows(page, 'the research studies', 1)
    assert.deepEqual(await page.locator('.study-labels-row .study-label').allTextContents(), ['research'])
    await context.close()
  })

  test('the address gives the same list after a reload', async () => {
    const { page, context } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    await field(page, 'John^Doe').pressSequentially('Müll')
    await field(page, 'Chest').pressSequentially('ultra')
    // Müller alone also has two studies: wait until the second filter has been searched too.
    await until(page, 'both filters in the address', () => window.location.hash.includes('StudyDescription=ultra'))
    await waitForRows(page, "Müller's ultrasounds", 2)
    const address = await page.evaluate(() => window.location.hash)
    const before = await columnTexts(page, 'Accession number')
    await page.reload()
    await waitForShell(page)
    await waitForRows(page, 'the same studies after the reload', 2)
    assert.equal(await page.evaluate(() => window.location.hash), address)
    assert.deepEqual(await columnTexts(page, 'Accession number'), before)
    assert.equal(await field(page, 'John^Doe').inputValue(), 'Müll')
    await context.close()
  })

  test("shows the first search's rows while the host's peers, modalities and system record are held back", async () => {
    const { page, context } = await openPage(browser)
    const heldBack = ['/peers', '/modalities', '/system']
    const held = []
    let release
    const released = new Promise((resolve) => {
      release = resolve
    })
    await page.route(
      (url) => heldBack.includes(url.pathname),
      async (route) => {
        held.push(new URL(route.request().url()).pathname)
        await released
        await route.continue()
      },
    )
    const finds = []
    page.on('request', (request) => {
      if (request.url().endsWith('/tools/find')) finds.push(request.postDataJSON())
    })
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(`${host.appUrl}#/filtered-studies?PatientName=Smith`)
    await waitForRows(page, "Smith's studies, the host's lists held back", 2)
    // (the page's held requests reach this process as events of their own)
    for (const deadline = Date.now() + 10000; held.length < heldBack.length && Date.now() < deadline;) {
      await new Promise((resolve) => setTimeout(resolve, 20))
    }
    assert.deepEqual([...held].sort(), [...heldBack].sort())
    assert.equal(finds.length, 1)
    assert.equal(await sideMenu(page).locator('.side-bar-server-name').textContent(), '')

    // once released, the side menu gets what it was waiting for
    release()
    const { Name } = await (await fetch(`${host.baseUrl}/system`)).json()
    await sideMenu(page).locator('.side-bar-server-name').getByText(Name, { exact: true }).waitFor()
    await waitForShell(page)
    assert.equal(await rows(page).count(), 2)
    assert.equal(finds.length, 1)
    await context.close()
  })

  test('the page is first drawn with its configuration, and the rest of the icon glyphs wait for the first rows', async () => {
    const { page, context } = await openPage(browser)
    let release
    const released = new Promise((resolve) => {
      release = resolve
    })
    let configurationHeld = false
    await page.route('**/ui/api/configuration', async (route) => {
      configurationHeld = true
      await released
      await route.continue()
    })
    // the moment the page first holds rows, in the page's own time
    await page.addInitScript(() => {
      const check = () => {
        if (document.querySelector('tr.study-row')) {
          window.firstRowsAt = performance.now()
        } else {
          requestAnimationFrame(check)
        }
      }
      requestAnimationFrame(check)
    })
    await page.setViewportSize({ width: 1400, height: 900 })
    await page.goto(`${host.appUrl}#/filtered-studies?PatientName=Smith`)
    for (const deadline = Date.now() + 10000; !configurationHeld && Date.now() < deadline;) {
      await new Promise((resolve) => setTimeout(resolve, 20))
    }
    assert.ok(configurationHeld)
    await page.waitForTimeout(300)
    assert.equal(await page.locator('#app').innerHTML(), '', 'nothing is drawn without the options')

    release()
    await waitForRows(page, "Smith's studies", 2)
    await until(page, 'the rest of the icon glyphs loaded', () =>
      performance.getEntriesByType('resource').some((entry) => /otherIconGlyphs-[^/]*\.css$/.test(entry.name)),
    )
    const { glyphsAskedAt, firstRowsAt } = await page.evaluate(() => ({
      glyphsAskedAt: performance.getEntriesByType('resource').find((entry) => /otherIconGlyphs-[^/]*\.css$/.test(entry.name)).startTime,
      firstRowsAt: window.firstRowsAt,
    }))
    assert.ok(glyphsAskedAt > firstRowsAt, `the glyphs were asked for at ${glyphsAskedAt} ms, the rows were there at ${firstRowsAt} ms`)
    await context.close()
  })

  test('selects every listed study and unselects them all', async () => {
    const { page, context } = await openList(host)
    await waitForRows(page, 'the most recent studies', STUDIES)
    const selectAll = page.locator('.select-all-box')
    const boxes = page.locator('tr.study-row input[type="checkbox"]')
    await boxes.nth(1).check()
    assert.equal(await selectAll.evaluate((box) => box.indeterminate), true)
    await selectAll.click()
    await until(page, 'every row selected', () =>
      [...document.querySelectorAll('tr.study-row input[type="checkbox"]')].every((box) => box.checked),
    )
    assert.equal(await selectAll.isChecked(), true)
    await selectAll.click()
    await until(page, 'no row selected', () =>
      [...document.querySelectorAll('tr.study-row input[type="checkbox"]')].every((box) => !box.checked),
    )
    assert.equal(await selectAll.evaluate((box) => box.checked || box.indeterminate), false)
    await context.close()
  })

  test('rows out of sight are drawn once scrolled to, in line with the headers; an unfolded study is always drawn', async () => {
    const { page, context } = await openList(host)
    await page.setViewportSize({ width: 1400, height: 200 })
    await waitForRows(page, 'the most recent studies', STUDIES)
    const drawn = (index) =>
      page.evaluate((i) => document.querySelectorAll('tr.study-row')[i].checkVisibility({ contentVisibilityAuto: true }), index)
    // left edge and width of every cell of a row, and of every header
    const edges = (selector) =>
      page.locator(selector).evaluateAll((cells) =>
        cells.map((cell) => {
          const box = cell.getBoundingClientRect()
          return [Math.round(box.left), Math.round(box.width)]
        }),
      )
    const headers = await edges('tr.study-table-header > th')
    assert.equal(await drawn(0), true)
    assert.equal(await drawn(STUDIES - 1), false)
    await rows(page)
      .nth(STUDIES - 1)
      .scrollIntoViewIfNeeded()
    await until(
      page,
      'the last row drawn',
      (i) => document.querySelectorAll('tr.study-row')[i].checkVisibility({ contentVisibilityAuto: true }),
      STUDIES - 1,
    )
    assert.deepEqual(await edges(`tbody.study-row-group:nth-of-type(${STUDIES}) > tr.study-row > td`), headers)

    await rows(page)
      .nth(STUDIES - 1)
      .locator('td.study-cell')
      .first()
      .click()
    await page.locator('tr.study-details-row').waitFor()
    await page.evaluate(() => window.scrollTo(0, 0))
    await until(page, 'the last row out of sight', () => window.scrollY === 0)
    assert.equal(await drawn(STUDIES - 2), false)
    assert.equal(await drawn(STUDIES - 1), true)
    await context.close()
  })
})

describe('searching with the button, an empty list without a filter, three studies at most', () => {
  let host
  before(async () => {
    host = await startHostWithStudies({
      StudyListSearchMode: 'search-button',
      StudyListContentIfNoSearch: 'empty',
      MaxStudiesDisplayed: 3,
    })
  })
  after(async () => {
    await host?.stop()
  })

  test('asks for a search first, searches on Enter, and says when not all results are shown', async () => {
    const { page, context, finds } = await openList(host)
    await status(page).getByText('Enter a search criteria to show results!').waitFor()
    await field(page, 'John^Doe').pressSequentially('Smith')
    await field(page, '1234').first().pressSequentially('LUM')
    assert.equal(finds.length, 0)
    await field(page, '1234').first().press('Enter')
    await waitForRows(page, 'the Smith studies', 2)
    assert.deepEqual(
      finds.map((find) => find.Query),
      [{ PatientID: '*LUM*', PatientName: '*Smith*' }],
    )

    await field(page, 'John^Doe').fill('')
    await page.getByRole('button', { name: 'Search', exact: true }).click()
    await waitForRows(page, 'the first three studies', 3)
    await status(page).getByText('Not showing all results. You should refine your search criteria ! !').waitFor()
    await context.close()
  })
  test('"Show more" past the cap lists the next studies, keeping the unfolded study and the selection', async () => {
    const { page, context, finds } = await openList(host)
    await field(page, '1234').first().fill('LUM')
    await field(page, '1234').first().press('Enter')
    await waitForRows(page, 'the first three studies', 3)
    await status(page).getByText('Studies shown: 3').waitFor()
    const first = page.locator('tbody.study-row-group').first()
    await first.locator('tr.study-row td.study-cell').first().click()
    await first.locator('.study-details').waitFor()
    await page.locator('tbody.study-row-group').nth(1).locator('input[type="checkbox"]').first().check()
    await status(page).getByRole('button', { name: 'Show more' }).click()
    await waitForRows(page, 'six studies', 6)
    await status(page).getByText('Studies shown: 6').waitFor()
    assert.equal(finds.at(-1).Limit, 6)
    assert.ok(await first.locator('.study-details').isVisible())
    assert.ok(await page.locator('tbody.study-row-group').nth(1).locator('input[type="checkbox"]').first().isChecked())
    await context.close()
  })
})
