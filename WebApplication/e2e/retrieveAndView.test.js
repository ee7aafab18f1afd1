import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { freePort, startDevHost } from './support/devHost.js'
import { generateSampleData, loadSampleData } from './support/sampleData.js'
import { VIEWER_EXTENSIONS, readStandIn } from './support/viewerStandIns.js'

// The retrieve-and-view page against a dev host whose DICOM modality "remote" is a second dev
// host holding the sample studies: a local study opens its viewer at once, a remote one is
// retrieved first, with real DICOM between the two listeners. The viewers are the local host's
// stand-ins, which show the study they were asked to open.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

describe('the retrieve-and-view page', () => {
  let local
  let remote
  before(async () => {
    const localPort = await freePort()
    const remotePort = await freePort()
    remote = await startDevHost({
      host: {
        DicomAet: 'REMOTE',
        DicomPort: remotePort,
        DicomServerEnabled: true,
        DicomModalities: { local: ['LOCAL', '127.0.0.1', localPort] },
      },
    })
    // One remote study long enough to retrieve that the page counts it several times on the way.
    await loadSampleData(remote.baseUrl, await generateSampleData({ studies: 1, slices: 40 }))
    local = await startDevHost({
      sampleData: false,
      host: {
        DicomAet: 'LOCAL',
        DicomPort: localPort,
        DicomServerEnabled: true,
        DicomScuTimeout: 3,
        DicomModalities: { remote: ['REMOTE', '127.0.0.1', remotePort] },
        DevHost: { Extensions: VIEWER_EXTENSIONS },
      },
    })
  })
  after(async () => {
    await local?.stop()
    await remote?.stop()
  })

  const lookup = async (host, uid) => (await fetch(`${host.baseUrl}/tools/lookup`, { method: 'POST', body: uid })).json()
  const remoteStudies = async () => {
    const studies = await (await fetch(`${remote.baseUrl}/studies?expand`)).json()
    for (const study of studies) {
      study.Instances = await (await fetch(`${remote.baseUrl}/studies/${study.ID}/instances`)).json()
    }
    // the largest first
    return studies.sort((a, b) => b.Instances.length - a.Instances.length)
  }
  const pageAddress = (query) => `${local.appUrl}retrieve-and-view.html?${new URLSearchParams(query)}`

  // Every text the page shows, kept across the navigation to the viewer.
  async function openRecording() {
    const opened = await openPage(browser)
    const seen = []
    await opened.page.exposeFunction('recordShownText', (text) => seen.push(text))
    await opened.page.addInitScript(() => {
      const record = () => {
        const root = document.querySelector('#app-retrieve-and-view')
        if (root) {
          window.recordShownText(root.textContent.replace(/\s+/g, ' ').trim())
        }
      }
      new MutationObserver(record).observe(document, { subtree: true, childList: true, characterData: true })
    })
    return { ...opened, seen }
  }

  test('a remote study is retrieved into the local archive, its count grows, and its viewer shows it', async () => {
    const [study] = await remoteStudies()
    const uid = study.MainDicomTags.StudyInstanceUID
    assert.deepEqual(await lookup(local, uid), [])
    const { page, context, seen } = await openRecording()
    const moves = []
    page.on('request', (request) => {
      if (request.url().endsWith('/modalities/remote/move')) {
        moves.push(request.postDataJSON())
      }
    })
    await page.goto(pageAddress({ StudyInstanceUID: uid, modality: 'remote', viewer: 'ravelo-app' }))
    await page.waitForURL(/\/ravelo-app\/app\/index\.html/, { timeout: 60000 })

    const [found] = await lookup(local, uid)
    assert.ok(found, 'the study is in the local archive')
    const shown = await readStandIn(page)
    assert.equal(shown.viewer, 'ravelo-viewer')
    assert.deepEqual(shown.opened, [{ level: 'study', by: 'ID', value: found.ID }], 'the viewer shows the local study')
    assert.deepEqual(moves, [{ Level: 'Study', Resources: [{ StudyInstanceUID: uid }], TargetAet: 'LOCAL', Synchronous: false }])
    assert.ok(
      seen.some((text) => text.startsWith('Searching for the study in remote DICOM nodes.')),
      seen.join(' | '),
    )
    const counts = [
      ...new Set(
        seen
          .map((text) => /^Retrieving study\.Retrieved (\d+) instances\./.exec(text))
          .filter(Boolean)
          .map((match) => Number(match[1])),
      ),
    ]
    assert.ok(counts.length >= 2, `the count was seen growing: ${seen.join(' | ')}`)
    assert.deepEqual(
      counts,
      [...counts].sort((a, b) => a - b),
      'the count only grows',
    )
    const stored = await (await fetch(`${local.baseUrl}/studies/${found.ID}/instances`)).json()
    assert.equal(stored.length, study.Instances.length)
    assert.ok(counts.at(-1) <= stored.length)
    await context.close()
  })

  test('a study already stored locally goes straight to the viewer, by "study" as well', async () => {
    const [, study] = await remoteStudies()
    const uid = study.MainDicomTags.StudyInstanceUID
    const moved = await fetch(`${local.baseUrl}/modalities/remote/move`, {
      method: 'POST',
      body: JSON.stringify({ Level: 'Study', Resources: [{ StudyInstanceUID: uid }], TargetAet: 'LOCAL', Synchronous: true }),
    })
    assert.equal(moved.status, 200)
    const [{ ID: localId }] = await lookup(local, uid)
    const cases = [
      // no viewer: the toolkit viewer, by the study UID
      [
        { study: uid, modality: 'remote' },
        /\/tiber-viewer\/index\.html/,
        'tiber-viewer',
        [{ level: 'study', by: 'StudyInstanceUID', value: uid }],
        [],
      ],
      // OHIF over DICOM JSON: the local study's document
      [
        { StudyInstanceUID: uid, viewer: 'ohif-viewer' },
        /\/ohif\/viewer/,
        'ohif',
        [{ level: 'study', by: 'ID', value: localId, status: '200' }],
        [{ uid, instances: study.Instances.length }],
      ],
    ]
    for (const [query, address, viewer, opened, loaded] of cases) {
      const { page, context, seen } = await openRecording()
      const asked = []
      page.on('request', (request) => asked.push(new URL(request.url()).pathname))
      await page.goto(pageAddress(query))
      await page.waitForURL(address)
      const shown = await readStandIn(page)
      assert.equal(shown.viewer, viewer)
      assert.deepEqual({ opened: shown.opened, loaded: shown.loaded }, { opened, loaded }, viewer)
      assert.ok(!asked.some((path) => path.startsWith('/modalities/')), 'the modality was not asked')
      assert.ok(!seen.some((text) => text.startsWith('Searching')))
      await context.close()
    }
  })

  for (const [name, query, text] of [
    [
      'a study on no node ends on "not found"',
      { StudyInstanceUID: '1.2.826.0.1.999999.1', modality: 'remote' },
      'The study was not found neither locally nor in remote DICOM nodes.',
    ],
    [
      'an address without a study ends on "not found"',
      { modality: 'remote' },
      'The study was not found neither locally nor in remote DICOM nodes.',
    ],
    ['a modality that does not answer ends on an error', { StudyInstanceUID: '1.2.826.0.1.999999.2', modality: 'nobody' }, 'Error:'],
  ]) {
    test(name, async () => {
      const { page, context } = await openPage(browser)
      await page.goto(pageAddress(query))
      const root = page.locator('#app-retrieve-and-view')
      await page.waitForFunction(
        (wanted) => document.querySelector('#app-retrieve-and-view')?.textContent.trim().startsWith(wanted),
        text,
        { timeout: 15000 },
      )
      assert.ok(page.url().includes('retrieve-and-view.html'), 'no viewer opened')
      assert.ok((await root.textContent()).length > 0)
      await context.close()
    })
  }
})
