// Bytes of scripts and style sheets that the main page has loaded by the time the shell first
// shows (side menu with its study count), fonts excluded: uncompressed, and gzip-compressed as
// a server would send them (zlib level 6). Runs the built library in lumora-devhost and Debian's
// Chromium, exactly as the browser tests do.
//
//   node bench/web-first-paint/measure.mjs        (LUMORA_BUILD_DIR: build directory, default build/)
import { gzipSync } from 'node:zlib'
import { launchBrowser, openPage } from '../../WebApplication/e2e/support/browser.js'
import { startDevHost } from '../../WebApplication/e2e/support/devHost.js'
import { waitForShell } from '../../WebApplication/e2e/support/shell.js'

const isCode = (url) => /\.(js|css)(\?|$)/.test(new URL(url).pathname)

const host = await startDevHost({ sampleData: false })
const browser = await launchBrowser()
try {
  const { page, context } = await openPage(browser)
  const loaded = []
  let shown = false
  page.on('response', async (response) => {
    if (!shown && response.ok() && isCode(response.url())) {
      loaded.push(response.body().then((body) => ({ url: response.url(), body })))
    }
  })
  await page.goto(host.appUrl)
  await waitForShell(page)
  shown = true
  const files = await Promise.all(loaded)

  let raw = 0
  let gzip = 0
  const rows = files.map(({ url, body }) => {
    const compressed = gzipSync(body, { level: 6 }).length
    raw += body.length
    gzip += compressed
    return { file: new URL(url).pathname.replace(/^\/ui\/app\//, ''), bytes: body.length, gzip: compressed }
  })
  rows.sort((a, b) => b.bytes - a.bytes)
  for (const row of rows) {
    console.log(`${String(row.bytes).padStart(9)} ${String(row.gzip).padStart(9)}  ${row.file}`)
  }
  console.log(`${String(raw).padStart(9)} ${String(gzip).padStart(9)}  total: ${rows.length} scripts and style sheets before the shell shows (uncompressed, gzip)`)
  await context.close()
} finally {
  await browser.close()
  await host.stop()
}
