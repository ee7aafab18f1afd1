// Bytes of scripts and style sheets that the main page has loaded by the time the browser first
// paints it, fonts excluded: uncompressed, and gzip-compressed as a server would send them (zlib
// level 6). The paint is the browser's own: the page's "first-paint" paint timing, compared with
// the end of each file's answer in its resource timing; a chunk whose answer ends after the paint
// does not count, however early it was asked for. Runs the built library in lumora-devhost and
// Debian's Chromium, exactly as the browser tests do. For comparison, the total loaded by the time
// the shell shows (side menu with its study count) is printed too.
//
//   node bench/web-first-paint/measure.mjs        (LUMORA_BUILD_DIR: build directory, default build/)
import { gzipSync } from "node:zlib";
import {
  launchBrowser,
  openPage,
} from "../../WebApplication/e2e/support/browser.js";
import { startDevHost } from "../../WebApplication/e2e/support/devHost.js";
import { waitForShell } from "../../WebApplication/e2e/support/shell.js";

// The anchor: the entry page's script and style sheet and the shared ones in the reference build
// of these assets (553,298 + 418,737 + 404,350 + 40,967 bytes), and the target.
const REFERENCE_BYTES = 553298 + 418737 + 404350 + 40967;
const TARGET_BYTES = 600000;

const isCode = (url) => /\.(js|css)(\?|$)/.test(new URL(url).pathname);

const host = await startDevHost({ sampleData: false });
const browser = await launchBrowser();
try {
  const { page, context } = await openPage(browser);
  const bodies = new Map();
  let shown = false;
  const byShell = new Set();
  page.on("response", async (response) => {
    if (response.ok() && isCode(response.url())) {
      bodies.set(response.url(), response.body());
      if (!shown) byShell.add(response.url());
    }
  });
  await page.goto(host.appUrl);
  await waitForShell(page);
  shown = true;
  await page.waitForFunction(
    () => performance.getEntriesByName("first-paint").length > 0,
    null,
    { timeout: 15000 },
  );
  const { paintedAt, resources } = await page.evaluate(() => ({
    paintedAt: performance.getEntriesByName("first-paint")[0].startTime,
    resources: performance
      .getEntriesByType("resource")
      .map((entry) => ({ url: entry.name, responseEnd: entry.responseEnd })),
  }));
  const beforePaint = resources.filter(
    (entry) =>
      entry.responseEnd > 0 &&
      entry.responseEnd <= paintedAt &&
      bodies.has(entry.url),
  );

  const measure = async (urls) => {
    let raw = 0;
    let gzip = 0;
    const rows = [];
    for (const url of urls) {
      const body = await bodies.get(url);
      const compressed = gzipSync(body, { level: 6 }).length;
      raw += body.length;
      gzip += compressed;
      rows.push({
        file: new URL(url).pathname.replace(/^\/ui\/app\//, ""),
        bytes: body.length,
        gzip: compressed,
      });
    }
    return { raw, gzip, rows: rows.sort((a, b) => b.bytes - a.bytes) };
  };
  const painted = await measure(beforePaint.map((entry) => entry.url));
  const shell = await measure([...byShell]);
  const line = (bytes, gzip, text) =>
    `${String(bytes).padStart(9)} ${String(gzip).padStart(9)}  ${text}`;
  for (const row of painted.rows)
    console.log(line(row.bytes, row.gzip, row.file));
  console.log(
    line(
      painted.raw,
      painted.gzip,
      `total: ${painted.rows.length} scripts and style sheets before the first paint at ${paintedAt.toFixed(0)} ms (uncompressed, gzip)`,
    ),
  );
  console.log(
    line(
      shell.raw,
      shell.gzip,
      `for comparison: ${shell.rows.length} scripts and style sheets before the shell shows`,
    ),
  );
  console.log(
    `reference build: ${REFERENCE_BYTES} bytes; this build: ${painted.raw} bytes, ratio ${(painted.raw / REFERENCE_BYTES).toFixed(2)}; ` +
      `target at most ${TARGET_BYTES}: ${painted.raw <= TARGET_BYTES ? "met" : "not met"}`,
  );
  await context.close();
} finally {
  await browser.close();
  await host.stop();
}
