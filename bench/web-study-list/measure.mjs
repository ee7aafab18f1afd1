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
// list page does not load that table.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchBrowser, openPage } from '../../WebApplication/e2e/support/browser.js'
import { buildDirectory } from '../../WebApplication/e2e/support/buildOutputs.js'
import { startDevHost } from '../../WebApplication/e2e/support/devHost.js'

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

// Taken in the page itself, so that no round trip to the browser's controller delays it: every
// animation frame counts the rows, and the task queued from the frame that found them all runs
// once that frame is painted.
function watchForRows(count) {
  const check = () => {
    if (document.querySelectorAll('tr.study-row').length === count) {
      setTimeout(() => { window.rowsPaintedAt = performance.now() }, 0)
    } else {
      requestAnimationFrame(check)
    }
  }
  requestAnimationFrame(check)
}

const watchedPages = new WeakSet()

async function paintedRows({ page, context }, url, count) {
  if (!watchedPages.has(page)) {
    await page.addInitScript(watchForRows, count)
    watchedPages.add(page)
  }
  await page.goto('about:blank')
  await page.goto(url, { waitUntil: 'commit' })
  const painted = await (await page.waitForFunction(() => window.rowsPaintedAt, null, { timeout: 60000 })).jsonValue()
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
    writeFileSync(tablePath, staticTable(found))
    const listUrl = `${host.appUrl}#/filtered-studies?PatientID=LUM`
    const tableUrl = `${host.appUrl}customizable/custom-logo`
    const figures = { 'first visit': { list: [], table: [] }, 'repeat visit': { list: [], table: [] } }
    const listPage = await openPage(browser)
    const tablePage = await openPage(browser)
    await timeToRows(browser, listUrl, found.length, listPage.page)   // fills each page's cache
    await timeToRows(browser, tableUrl, found.length, tablePage.page)
    for (let i = 0; i < runs; i++) {
      figures['first visit'].list.push(await timeToRows(browser, listUrl, found.length))
      figures['first visit'].table.push(await timeToRows(browser, tableUrl, found.length))
      figures['repeat visit'].list.push(await timeToRows(browser, listUrl, found.length, listPage.page))
      figures['repeat visit'].table.push(await timeToRows(browser, tableUrl, found.length, tablePage.page))
    }
    await listPage.context.close()
    await tablePage.context.close()
    for (const [visit, { list, table }] of Object.entries(figures)) {
      const [l, t] = [median(list), median(table)]
      console.log(`${String(found.length).padStart(5)} rows (MaxStudiesDisplayed ${maxStudiesDisplayed}), ${visit}: ` +
        `study list ${l.toFixed(0)} ms, static table ${t.toFixed(0)} ms, ratio ${(l / t).toFixed(2)} (median of ${runs})`)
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
