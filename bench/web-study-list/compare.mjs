// Two builds of the library side by side, visit by visit: the study list's painted rows and the
// page's main-thread CPU time (the browser's ThreadTime) from navigation to the painted rows, for
// first visits (a fresh browser context each) and repeat visits (one page per build), the two
// builds alternated within one browser. Each build runs in its own lumora-devhost (the dev host
// and the sample-data generator of the first build) on a copy of the same archive. Meant for a
// machine whose load moves the figures of measure.mjs from one run to the next: both builds see
// the same load.
//
//   node bench/web-study-list/compare.mjs BUILD_A BUILD_B [--rows N] [--runs N]
import { cpSync, mkdtempSync, rmSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'

const [buildA, buildB] = process.argv.slice(2, 4).map((path) => resolve(path))
const option = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback
const rows = option('--rows', 100)
const runs = option('--runs', 11)
if (!buildA || !buildB) {
  console.error('usage: node bench/web-study-list/compare.mjs BUILD_A BUILD_B [--rows N] [--runs N]')
  process.exit(2)
}
// the support modules read the build directory when they are first imported
process.env.LUMORA_BUILD_DIR = buildA
const { launchBrowser, openPage } = await import('../../WebApplication/e2e/support/browser.js')
const { startDevHost } = await import('../../WebApplication/e2e/support/devHost.js')
const { rowsPaintedIn, watchForRows } = await import('./rowsPainted.mjs')

const LOGO = 'data:image/gif;base64,R0lGODlhAQABAAAAACw='

const sessions = new WeakMap()
async function threadTime(page) {
  if (!sessions.has(page)) {
    const session = await page.context().newCDPSession(page)
    await session.send('Performance.enable')
    sessions.set(page, session)
  }
  const { metrics } = await sessions.get(page).send('Performance.getMetrics')
  return metrics.find((metric) => metric.name === 'ThreadTime').value * 1000
}

async function visit(page, host) {
  await page.goto('about:blank')
  const before = await threadTime(page)
  const rowsPainted = rowsPaintedIn(page)
  await page.goto(`${host.appUrl}#/filtered-studies?PatientID=LUM`, { waitUntil: 'commit' })
  const painted = await rowsPainted
  const after = await threadTime(page)
  // a first visit may move to a new renderer, whose counter starts with the page
  return { painted, cpu: after >= before ? after - before : after }
}

const folder = mkdtempSync(join(tmpdir(), 'lumora-bench-compare-'))
const browser = await launchBrowser()
const hosts = {}
try {
  execFileSync(join(buildA, 'lumora-sample-data'), ['--store', join(folder, 'A'), '--studies', String(rows), '--slices', '1', '--size', '16'])
  cpSync(join(folder, 'A'), join(folder, 'B'), { recursive: true })
  for (const [name, build] of [['A', buildA], ['B', buildB]]) {
    hosts[name] = await startDevHost({
      sampleData: false,
      host: { StorageDirectory: join(folder, name), Plugins: [join(build, 'liblumora.so')] },
      lumora: { CustomLogoUrl: LOGO, UiOptions: { MaxStudiesDisplayed: rows } },
    })
  }
  const freshPage = async () => {
    const opened = await openPage(browser)
    await opened.page.setViewportSize({ width: 1400, height: 900 })
    await opened.page.addInitScript(watchForRows, rows)
    return opened
  }
  const repeatPages = {}
  for (const name of ['A', 'B']) {
    repeatPages[name] = await freshPage()
    await visit(repeatPages[name].page, hosts[name]) // fills its cache
    const warmUp = await freshPage()
    await visit(warmUp.page, hosts[name])
    await warmUp.context.close()
  }
  const figures = { A: { first: [], repeat: [] }, B: { first: [], repeat: [] } }
  for (let i = 0; i < runs; i++) {
    for (const name of i % 2 ? ['B', 'A'] : ['A', 'B']) {
      const opened = await freshPage()
      figures[name].first.push(await visit(opened.page, hosts[name]))
      await opened.context.close()
      figures[name].repeat.push(await visit(repeatPages[name].page, hosts[name]))
    }
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
  for (const kind of ['first', 'repeat']) {
    for (const [key, label] of [['painted', 'painted rows'], ['cpu', 'main-thread CPU']]) {
      const [a, b] = ['A', 'B'].map((name) => median(figures[name][kind].map((figure) => figure[key])))
      console.log(`${rows} rows, ${kind} visit, ${label}: A ${a.toFixed(0)} ms, B ${b.toFixed(0)} ms, B / A ${(b / a).toFixed(2)} (median of ${runs})`)
    }
  }
} finally {
  await browser.close()
  for (const host of Object.values(hosts)) {
    await host.stop()
  }
  rmSync(folder, { recursive: true, force: true })
}
