// Uploading a folder of 1,000 small DICOM files through the page's upload panel, beside curl
// posting the same files one by one to the same dev host in the same run; and the page's
// JavaScript heap during the page's upload. Runs the built library in lumora-devhost and Debian's
// Chromium, exactly as the browser tests do.
//
//   node bench/web-upload/measure.mjs [--runs N] [--files N]   (LUMORA_BUILD_DIR: build directory)
//
// Each run stores the files into an emptied archive three ways, in turn: curl started once per
// file (what a script posting files one by one does), one curl process posting every file over one
// kept-alive connection (the least a client can spend on HTTP), and the page (the folder chooser,
// from the change of the chooser to the report's end). Between two ways every study is deleted, so
// each way stores new instances. The figures are medians over the runs.
import { execFile, execFileSync } from 'node:child_process'
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { launchBrowser, openPage } from '../../WebApplication/e2e/support/browser.js'
import { sampleDataGenerator } from '../../WebApplication/e2e/support/buildOutputs.js'
import { startDevHost } from '../../WebApplication/e2e/support/devHost.js'
import { sideMenu, waitForShell } from '../../WebApplication/e2e/support/shell.js'

const run = promisify(execFile)
const argument = (name, fallback) => Number(process.argv[process.argv.indexOf(name) + 1]) || fallback
const runs = argument('--runs', 3)
const filesCount = argument('--files', 1000)

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`
const megabytes = (bytes) => `${(bytes / 1048576).toFixed(2)} MB`

function dicomFiles(folder) {
  const found = []
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name)
    if (entry.isDirectory()) {
      found.push(...dicomFiles(path))
    } else if (entry.name.endsWith('.dcm')) {
      found.push(path)
    }
  }
  return found.sort()
}

// `filesCount` files of one generated study (a CT series of 16x16 images and its report), flat in
// one folder: the list gains one study, so what the page holds after the upload's first file is
// the upload's own.
function makeFolder(work) {
  const generated = join(work, 'generated')
  execFileSync(sampleDataGenerator(), [generated, '--studies', '1', '--slices', String(filesCount - 1), '--size', '16'], { stdio: 'ignore' })
  const files = dicomFiles(generated).slice(0, filesCount)
  if (files.length < filesCount) {
    throw new Error(`the generator wrote ${files.length} files, ${filesCount} were asked for`)
  }
  const folder = join(work, 'upload')
  mkdirSync(folder)
  return files.map((file, index) => {
    const copy = join(folder, `${String(index).padStart(5, '0')}.dcm`)
    copyFileSync(file, copy)
    return copy
  })
}

async function emptyArchive(host) {
  const studies = await (await fetch(`${host.baseUrl}/studies`)).json()
  if (studies.length > 0) {
    const answer = await fetch(`${host.baseUrl}/tools/bulk-delete`, { method: 'POST', body: JSON.stringify({ Resources: studies }) })
    if (!answer.ok) {
      throw new Error(`the archive could not be emptied: ${answer.status}`)
    }
  }
}

async function countInstances(host) {
  return (await (await fetch(`${host.baseUrl}/statistics`)).json()).CountInstances
}

const curlArguments = ['--silent', '--show-error', '--fail', '--output', '/dev/null', '-H', 'Content-Type: application/octet-stream']

async function curlEach(host, files) {
  const start = performance.now()
  for (const file of files) {
    await run('curl', [...curlArguments, '--data-binary', `@${file}`, `${host.baseUrl}/instances`])
  }
  return performance.now() - start
}

// Options after "next" start afresh in a curl configuration: each request repeats them.
async function curlOneConnection(host, files, work) {
  const config = join(work, 'curl.config')
  writeFileSync(config, files.map((file) => [
    `url = "${host.baseUrl}/instances"`,
    `data-binary = "@${file}"`,
    'header = "Content-Type: application/octet-stream"',
    'output = "/dev/null"',
    'write-out = "%{http_code}\\n"',
    'silent',
    'show-error',
  ].join('\n')).join('\nnext\n') + '\n')
  const start = performance.now()
  const { stdout = '', stderr = '' } = await run('curl', ['--config', config], { maxBuffer: 1 << 24 }).catch((error) => error)
  const elapsed = performance.now() - start
  const statuses = stdout.trim().split('\n')
  const failed = statuses.filter((status) => status !== '200')
  if (statuses.length !== files.length || failed.length > 0) {
    throw new Error(`curl over one connection: ${failed.length} of ${statuses.length} requests failed (${failed.join(' ')}): ${stderr}`)
  }
  return elapsed
}

// The page's heap, used bytes, after a garbage collection when `collect` is set.
async function heapUsed(cdp, collect) {
  if (collect) {
    await cdp.send('HeapProfiler.collectGarbage')
  }
  return (await cdp.send('Runtime.getHeapUsage')).usedSize
}

// The page's upload of the folder: the time from the chooser's change to the end of the report,
// both taken in the page; and the heap. Without `collectDuring`, the heap after a collection
// before and after the upload, and sampled every 100 ms during it as it is (garbage included).
// With it, every 500 ms the page's garbage is collected and the heap taken with the report's
// progress, which shows whether what the upload holds grows with the files sent.
async function pageUpload(browser, host, folder, { collectDuring = false } = {}) {
  const { page, context } = await openPage(browser)
  await page.setViewportSize({ width: 1400, height: 900 })
  await page.goto(host.appUrl)
  await waitForShell(page)
  await sideMenu(page).getByRole('button', { name: 'Upload' }).click()
  const input = page.locator('.upload-folder-input')
  await input.waitFor({ state: 'attached' })
  await page.evaluate(() => {
    const panel = document.querySelector('.side-bar-upload-panel')
    panel.querySelector('.upload-folder-input').addEventListener('change', () => { window.uploadChosenAt = performance.now() }, { capture: true })
    new MutationObserver(() => {
      if (!window.uploadEndedAt && panel.querySelector('.upload-report[aria-busy="false"]')) {
        window.uploadEndedAt = performance.now()
      }
    }).observe(panel, { subtree: true, childList: true, attributes: true })
  })
  const cdp = await context.newCDPSession(page)
  await cdp.send('HeapProfiler.enable')
  const before = await heapUsed(cdp, true)
  const progress = () => page.evaluate(() => Number(document.querySelector('.upload-report [data-part="success"]')?.getAttribute('aria-valuenow') ?? 0))

  const samples = []
  let sampling = true
  const sampler = (async () => {
    while (sampling) {
      samples.push(collectDuring ? { progress: await progress(), heap: await heapUsed(cdp, true) } : await heapUsed(cdp, false))
      await new Promise((resolve) => setTimeout(resolve, collectDuring ? 500 : 100))
    }
  })()
  await input.setInputFiles(folder)
  await page.locator('.upload-report[aria-busy="false"]').waitFor({ timeout: 600000 })
  sampling = false
  await sampler
  const elapsed = await page.evaluate(() => window.uploadEndedAt - window.uploadChosenAt)
  const after = await heapUsed(cdp, true)
  const bar = await page.locator('.upload-report [data-part]').evaluateAll((parts) => parts.map((part) => part.dataset.part).join(','))
  await context.close()
  if (bar !== 'success') {
    throw new Error(`the page's upload did not store every file (bar: ${bar})`)
  }
  return { elapsed, before, after, samples }
}

const work = mkdtempSync(join(tmpdir(), 'lumora-bench-upload-'))
const host = await startDevHost({ sampleData: false, lumora: { UiOptions: { EnableUpload: true } } })
const browser = await launchBrowser()
try {
  const files = makeFolder(work)
  const folder = join(work, 'upload')
  const total = files.reduce((sum, file) => sum + statSync(file).size, 0)
  console.log(`${files.length} files (${megabytes(total)}), ${runs} runs, dev host from ${process.env.LUMORA_BUILD_DIR ?? 'build/'}`)
  const figures = { curlEach: [], curlOne: [], page: [] }
  const heaps = []
  for (let round = 0; round < runs; round++) {
    for (const [name, measure] of [
      ['curlEach', () => curlEach(host, files)],
      ['curlOne', () => curlOneConnection(host, files, work)],
      ['page', async () => {
        const result = await pageUpload(browser, host, folder)
        heaps.push(result)
        return result.elapsed
      }],
    ]) {
      await emptyArchive(host)
      const elapsed = await measure()
      const stored = await countInstances(host)
      if (stored !== files.length) {
        throw new Error(`${name} left ${stored} instances in the archive, not ${files.length}`)
      }
      figures[name].push(elapsed)
      console.log(`  run ${round + 1} ${name.padEnd(8)} ${seconds(elapsed)}`)
    }
  }
  await emptyArchive(host)
  const collected = await pageUpload(browser, host, folder, { collectDuring: true })
  const page = median(figures.page)
  const curlEachTime = median(figures.curlEach)
  const curlOneTime = median(figures.curlOne)
  console.log('')
  console.log(`page upload                         ${seconds(page)}  (${(page / files.length).toFixed(2)} ms a file)`)
  console.log(`curl, one process per file          ${seconds(curlEachTime)}  ratio page/curl ${(page / curlEachTime).toFixed(2)}`)
  console.log(`curl, one process, one connection   ${seconds(curlOneTime)}  ratio page/curl ${(page / curlOneTime).toFixed(2)}`)
  for (const [index, heap] of heaps.entries()) {
    console.log(`page heap, run ${index + 1}: ${megabytes(heap.before)} before, ${megabytes(heap.after)} after (both collected); ` +
      `during, as it is: ${megabytes(Math.min(...heap.samples))} to ${megabytes(Math.max(...heap.samples))} (${heap.samples.length} samples)`)
  }
  const series = collected.samples.filter((sample, index, all) => index === 0 || sample.progress !== all[index - 1].progress)
  const heaps_ = series.map((sample) => sample.heap)
  console.log(`page heap collected during an upload (progress % heap): ${series.map((sample) => `${sample.progress}% ${megabytes(sample.heap)}`).join(', ')}`)
  console.log(`  from ${megabytes(collected.before)} before to ${megabytes(collected.after)} after; during, ${megabytes(Math.min(...heaps_))} to ${megabytes(Math.max(...heaps_))}`)
} finally {
  await browser.close()
  await host.stop()
  rmSync(work, { recursive: true, force: true })
}
