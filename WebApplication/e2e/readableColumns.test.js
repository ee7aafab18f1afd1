import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until } from './support/shell.js'

// The study list at the window sizes people use: a laptop (1280×800), a tablet or half a
// screen (800 px) and a phone (390×844). "Readable" is measured in the page: a cell whose text
// is wider than the cell is cut, which is what scrollWidth > clientWidth says.
//
// The generated data set: four studies of four patients, with the default options.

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

async function openListAt(width, height) {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width, height })
  await opened.page.goto(host.appUrl)
  await until(opened.page, 'the four studies', () => document.querySelectorAll('tr.study-row').length === 4)
  return opened
}

// Each shown column's header (its accessible name, what it shows, whether that is cut) and, for
// every row, its cell's text and whether that is cut.
function columnsAsShown(page) {
  return page.evaluate(() => {
    const shown = (element) => element.checkVisibility() && element.getBoundingClientRect().width > 0
    const cut = (element) => element.scrollWidth > element.clientWidth
    const headers = [...document.querySelectorAll('tr.study-table-header > th[role="columnheader"]')]
    const gridIndex = (cell) => [...cell.parentElement.children].filter(shown).indexOf(cell)
    const rows = [...document.querySelectorAll('tr.study-row')]
    return headers.filter(shown).map((header) => {
      const button = header.querySelector('button')
      const visibleText = [...button.childNodes]
        .filter((node) => node.nodeType === Node.TEXT_NODE || (node.nodeType === Node.ELEMENT_NODE && node.ariaHidden === 'true'))
        .map((node) => node.textContent)
        .join('')
        .trim()
      const index = gridIndex(header)
      return {
        title: header.title,
        visibleText,
        headerCut: cut(button),
        cells: rows.map((row) => {
          const cell = [...row.children].filter(shown)[index]
          return { text: cell.textContent.trim(), cut: cut(cell) }
        }),
      }
    })
  })
}

const column = (columns, title) => {
  const found = columns.find((shown) => shown.title === title)
  assert.ok(found, `no column "${title}" among ${columns.map((shown) => shown.title)}`)
  return found
}

function assertWhole(columns, title) {
  const { cells } = column(columns, title)
  assert.ok(
    cells.every((cell) => cell.text !== '' && !cell.cut),
    `cut or empty cells in "${title}": ${JSON.stringify(cells)}`,
  )
}

const DATE_AND_COUNT_COLUMNS = ['Patient Birth Date', 'Study Date', '# Ser/Inst']

// The widest page content beside the window's width: a list wider than its window is cut too.
const pageWidths = (page) => page.evaluate(() => ({ content: document.documentElement.scrollWidth, window: window.innerWidth }))

describe('readable columns', () => {
  test('at 1280×800 dates, counts and modalities read whole, and a title that does not fit is abbreviated', async () => {
    const { page, context } = await openListAt(1280, 800)
    const columns = await columnsAsShown(page)
    for (const title of DATE_AND_COUNT_COLUMNS) {
      assertWhole(columns, title)
    }
    // two modalities at most in this data set's studies but one ("CT,DOC,MR")
    const modalities = column(columns, 'Modalities in Study').cells
    assert.ok(modalities.filter((cell) => cell.text.split(',').length <= 2).every((cell) => !cell.cut))
    // no header is cut: a title that does not fit shows the catalogue's abbreviation, and its
    // whole title stays the tooltip and the header's accessible name
    assert.deepEqual(
      columns.filter((shown) => shown.headerCut),
      [],
    )
    const birth = column(columns, 'Patient Birth Date')
    assert.equal(birth.visibleText, 'Birth')
    await page.getByRole('columnheader', { name: 'Patient Birth Date', exact: true }).waitFor()
    assert.equal(column(columns, 'Patient Name').visibleText, 'Patient Name')
    // the modality filter's button reads "All" whole
    const modalityButton = page.locator('button.modality-filter-button')
    assert.equal((await modalityButton.textContent()).trim(), 'All')
    assert.ok(await modalityButton.evaluate((button) => button.scrollWidth <= button.clientWidth))
    const { content, window } = await pageWidths(page)
    assert.ok(content <= window, `the page is ${content} px wide in a ${window} px window`)
    await page.screenshot({ path: `${host.folder}/../lumora-list-1280.png` })
    await context.close()
  })

  test('at 800 px the side menu folds behind a button, and the columns keep their values readable', async () => {
    const { page, context } = await openListAt(800, 800)
    const menu = page.locator('nav.nav-side-menu')
    const menuButton = page.getByRole('button', { name: 'Menu', exact: true })
    assert.equal(await menu.isVisible(), false)
    assert.equal(await menuButton.getAttribute('aria-expanded'), 'false')
    // the list starts at the window's left edge
    const listLeft = await page.locator('table.study-table').evaluate((table) => table.getBoundingClientRect().left)
    assert.ok(listLeft < 20, `the list starts at ${listLeft} px`)
    const columns = await columnsAsShown(page)
    for (const title of DATE_AND_COUNT_COLUMNS) {
      assertWhole(columns, title)
    }
    for (const title of ['Patient ID', 'Accession number']) {
      // identifiers of eight and nine characters
      assertWhole(columns, title)
    }
    assert.deepEqual(
      columns.filter((shown) => shown.headerCut),
      [],
    )
    const { content, window } = await pageWidths(page)
    assert.ok(content <= window, `the page is ${content} px wide in a ${window} px window`)

    // opened, the menu takes the focus; Escape folds it and gives the focus back
    await menuButton.click()
    await menu.getByRole('link', { name: /All local Studies/ }).waitFor()
    assert.equal(await menuButton.getAttribute('aria-expanded'), 'true')
    assert.ok(await menu.evaluate((nav) => nav.contains(document.activeElement)))
    await page.keyboard.press('Escape')
    await until(
      page,
      'the menu folded by Escape',
      () => !document.querySelector('nav.nav-side-menu').checkVisibility({ visibilityProperty: true }),
    )
    assert.ok(await menuButton.evaluate((button) => button === document.activeElement))
    // a label chosen in the menu folds it too
    await menuButton.click()
    await menu.getByRole('button', { name: 'teaching', exact: true }).click()
    await until(page, 'the label in the address', () => window.location.hash === '#/filtered-studies?labels=teaching')
    await until(
      page,
      'the menu folded by the choice',
      () => !document.querySelector('nav.nav-side-menu').checkVisibility({ visibilityProperty: true }),
    )
    await page.screenshot({ path: `${host.folder}/../lumora-list-800.png` })
    await context.close()
  })

  test('a wide window keeps the side menu in place, without the button', async () => {
    const { page, context } = await openListAt(1280, 800)
    assert.ok(await page.locator('nav.nav-side-menu').isVisible())
    assert.equal(await page.getByRole('button', { name: 'Menu', exact: true }).isVisible(), false)
    await context.close()
  })

  test('at 390×844 the list shows the essential columns whole in the window; the others are in the unfolded study', async () => {
    const { page, context } = await openListAt(390, 844)
    const { content, window } = await pageWidths(page)
    assert.ok(content <= window, `the page is ${content} px wide in a ${window} px window`)
    const columns = await columnsAsShown(page)
    assert.deepEqual(
      columns.map((shown) => shown.title),
      ['Patient Name', 'Study Description', 'Study Date', 'Modalities in Study'],
    )
    assertWhole(columns, 'Study Date')
    const modalities = column(columns, 'Modalities in Study').cells
    assert.ok(modalities.filter((cell) => cell.text.split(',').length <= 2).every((cell) => !cell.cut))
    // names of ten characters or fewer read whole
    const names = column(columns, 'Patient Name').cells
    assert.ok(
      names.filter((cell) => cell.text.length <= 10).every((cell) => !cell.cut),
      JSON.stringify(names),
    )
    assert.ok(names.some((cell) => cell.text.length <= 10))
    // the other columns' values are in the details of the study
    const group = page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: 'Chest CT' }) })
    await group.locator('tr.study-row td.study-cell:visible').first().click()
    const details = group.locator('.study-details')
    await details.locator('.detail-text', { hasText: 'Patient ID' }).getByText('LUM-0001').waitFor()
    await details.locator('.detail-text', { hasText: 'Accession number' }).getByText('ACC100000').waitFor()
    const unfolded = await pageWidths(page)
    assert.ok(unfolded.content <= unfolded.window, `unfolded, the page is ${unfolded.content} px wide`)
    await page.screenshot({ path: `${host.folder}/../lumora-list-390.png`, fullPage: true })
    await context.close()
  })
})
