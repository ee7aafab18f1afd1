// Time from navigation to the last painted row of the study list, beside the time the same
// browser takes to paint a static HTML table of the same rows served by the same host. Runs the
// built library in lumora-devhost and Debian's Chromium, exactly as the browser tests do.
//
//   node bench/web-study-list/measure.mjs [--runs N]   (LUMORA_BUILD_DIR: build directory, default build/)
//
// Two archives, filled straight into the host's storage by the sample-data generator: 100
// studies with the default MaxStudiesDisplayed, and 1000 studies with MaxStudiesDisplayed 1000.
// The list is opened on an address that matches every study (one search). The static table is
// served by the extension itself, as its custom-logo file (CustomLogoPath, whose route answers
// the file with the type of its extension); the list's own logo comes from CustomLogoUrl, so the
// list page does not load that table. The same route also serves a third page: the list's own
// page as it was in the frame that painted its rows, with its style sheets and without its
// scripts, which shows what painting that page costs the browser when no script builds it. A
// fourth page is that copy again, its rows shown only once the shared chunk (the framework and
// the libraries every page imports) has been fetched, compiled and run: what any page built by
// these scripts costs at the least, before its own code has done anything.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, openPage } from '../../WebApplication/e2e/support/browser.js'
import { buildDirectory } from '../../WebApplication/e2e/support/buildOutputs.js'
import { startDevHost } from '../../WebApplication/e2e/support/devHost.js'
import { rowsPaintedIn, watchForRows } from './rowsPainted.mjs'

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 5
const LOGO = 'data:image/gif;base64,R0lGODlhAQABAAAAACw='
const COLUMNS = ['PatientBirthDate', 'PatientName', 'PatientID', 'StudyDescription', 'StudyDate', 'ModalitiesInStudy', 'AccessionNumber', 'Counts']

const escape = (text) => String(text ?? '').replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c])

function staticTable(studies) {
  const cell = (study, column) => {
    const tags = { ...study.PatientMainDicomTags, ...study.MainDicomTags, ...study.RequestedTags }
    return column === 'Counts'
      ? `${study.Series.length}/${study.RequestedTags.NumberOfStudyRelatedInstances}`
      : tags[column]
  }
  const rows = studies.map((study) =>
    `<tr class="study-row">${COLUMNS.map((column) => `<td>${escape(cell(study, column))}</td>`).join('')}</tr>`)
  return `<!doctype html><html><head><meta charset="utf-8"><title>rows</title></head><body><table>
<thead><tr>${COLUMNS.map((column) => `<th>${column}</th>`).join('')}</tr></thead>
<tbody>${rows.join('\n')}</tbody></table></body></html>`
}

// Milliseconds from the navigation's start to the frame that painted the page once `count` rows
// were there. A first visit opens a fresh browser context (empty cache); a repeat visit navigates
// `page` again.
async function timeToRows(browser, url, count, page = null) {
  const opened = page ? { page, context: null } : await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 900 })
  return paintedRows(opened, url, count)
}

// Run in the list's page: in the frame that finds all the rows, two copies of the page without
// its scripts (and without the script preloads), their addresses resolved as from the
// application's folder, although the copies are served from the folder below. In the second,
// the application's element is empty and its content waits in a template, which a module script
// puts in its place once it has imported the shared chunk.
function capturePaintedPages(count) {
  const check = () => {
    if (document.querySelectorAll('tr.study-row').length !== count) {
      requestAnimationFrame(check)
      return
    }
    const sharedChunk = document.querySelector('link[rel="modulepreload"][href*="/index-"]').getAttribute('href')
    const copyWithoutScripts = () => {
      const copy = document.documentElement.cloneNode(true)
      copy.querySelectorAll('script, link[rel="modulepreload"]').forEach((element) => element.remove())
      const base = document.createElement('base')
      base.href = '../'
      copy.querySelector('head').prepend(base)
      return copy
    }
    window.paintedPage = `<!doctype html>${copyWithoutScripts().outerHTML}`

    const afterSharedChunk = copyWithoutScripts()
    const application = afterSharedChunk.querySelector('#app')
    const waiting = document.createElement('template')
    waiting.id = 'application-content'
    waiting.innerHTML = application.innerHTML
    application.replaceChildren()
    application.after(waiting)
    const loader = document.createElement('script')
    loader.type = 'module'
    loader.textContent = `import '${sharedChunk}'
document.querySelector('#app').replaceChildren(document.querySelector('#application-content').content)`
    afterSharedChunk.querySelector('body').append(loader)
    window.paintedPageAfterSharedChunk = `<!doctype html>${afterSharedChunk.outerHTML}`
  }
  requestAnimationFrame(check)
}

async function paintedPagesOf(browser, url, count) {
  const { page, context } = await openPage(browser)
  await page.setViewportSize({ width: 1400, height: 900 })
  await page.addInitScript(capturePaintedPages, count)
  await page.goto(url)
  await page.waitForFunction(() => window.paintedPageAfterSharedChunk, null, { timeout: 60000 })
  const copies = await page.evaluate(() => [window.paintedPage, window.paintedPageAfterSharedChunk])
  await context.close()
  return copies
}

const watchedPages = new WeakSet()

async function paintedRows({ page, context }, url, count) {
  if (!watchedPages.has(page)) {
    await page.addInitScript(watchForRows, count)
    watchedPages.add(page)
  }
  await page.goto('about:blank')
  const rowsPainted = rowsPaintedIn(page)
  await page.goto(url, { waitUntil: 'commit' })
  const painted = await rowsPainted
  await context?.close()
  return painted
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]

async function measure(browser, studies, maxStudiesDisplayed) {
  const folder = mkdtempSync(join(tmpdir(), 'lumora-bench-list-'))
  const storage = join(folder, 'storage')
  execFileSync(join(buildDirectory, 'lumora-sample-data'), ['--store', storage, '--studies', String(studies), '--slices', '1', '--size', '16'])
  const tablePath = join(folder, 'rows.html')
  writeFileSync(tablePath, '')
  const host = await startDevHost({
    sampleData: false,
    host: { StorageDirectory: storage },
    lumora: { CustomLogoPath: tablePath, CustomLogoUrl: LOGO, UiOptions: { MaxStudiesDisplayed: maxStudiesDisplayed } },
  })
  try {
    const found = await (await fetch(`${host.baseUrl}/tools/find`, {
      method: 'POST',
      body: JSON.stringify({ Level: 'Study', Query: { PatientID: '*LUM*' }, Expand: true, Limit: maxStudiesDisplayed,
        RequestedTags: ['ModalitiesInStudy', 'NumberOfStudyRelatedInstances', 'NumberOfStudyRelatedSeries'] }),
    })).json()
    const listUrl = `${host.appUrl}#/filtered-studies?PatientID=LUM`
    const fileUrl = `${host.appUrl}customizable/custom-logo`
    const [paintedPage, paintedPageAfterSharedChunk] = await paintedPagesOf(browser, listUrl, found.length)
    const pages = {
      list: { url: listUrl },
      table: { url: fileUrl, file: staticTable(found) },
      'painted list without script': { url: fileUrl, file: paintedPage },
      'painted list after the shared chunk': { url: fileUrl, file: paintedPageAfterSharedChunk },
    }
    // The file route reads its file at every request: each visit of the table or of the copy
    // writes the file it needs first.
    const visit = (name, page = null) => {
      if (pages[name].file) {
        writeFileSync(tablePath, pages[name].file)
      }
      return timeToRows(browser, pages[name].url, found.length, page)
    }
    const figures = { 'first visit': {}, 'repeat visit': {} }
    for (const [name, entry] of Object.entries(pages)) {
      entry.repeatPage = await openPage(browser)
      await visit(name, entry.repeatPage.page)   // fills the page's cache
      figures['first visit'][name] = []
      figures['repeat visit'][name] = []
    }
    for (let i = 0; i < runs; i++) {
      for (const name of Object.keys(pages)) {
        figures['first visit'][name].push(await visit(name))
      }
      for (const [name, entry] of Object.entries(pages)) {
        figures['repeat visit'][name].push(await visit(name, entry.repeatPage.page))
      }
    }
    for (const entry of Object.values(pages)) {
      await entry.repeatPage.context.close()
    }
    for (const [visitKind, times] of Object.entries(figures)) {
      const [list, table, copy, afterSharedChunk] = Object.values(times).map(median)
      console.log(`${String(found.length).padStart(5)} rows (MaxStudiesDisplayed ${maxStudiesDisplayed}), ${visitKind}: ` +
        `study list ${list.toFixed(0)} ms, static table ${table.toFixed(0)} ms, ratio ${(list / table).toFixed(2)}; ` +
        `painted list without script ${copy.toFixed(0)} ms, ratio ${(copy / table).toFixed(2)}; ` +
        `after the shared chunk ${afterSharedChunk.toFixed(0)} ms, ratio ${(afterSharedChunk / table).toFixed(2)} (median of ${runs})`)
    }
  } finally {
    await host.stop()
    rmSync(folder, { recursive: true, force: true })
  }
}

const browser = await launchBrowser()
try {
  await measure(browser, 100, 100)
  await measure(browser, 1000, 1000)
} finally {
  await browser.close()
}
