import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { generateSampleData } from './support/sampleData.js'
import { until, waitForShell } from './support/shell.js'
import { VIEWER_EXTENSIONS, readStandIn } from './support/viewerStandIns.js'

// Every viewer button of the study list and of the study details opens the dev host's stand-in
// of its viewer, which shows the study, series or studies it was asked to open; the OHIF
// stand-in loads the study's DICOM JSON document as the viewer does.

const run = promisify(execFile)
const english = JSON.parse(readFileSync(new URL('../src/locales/en.json', import.meta.url), 'utf8'))

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

const EVERY_VIEWER = [
  'ohif',
  'ohif-vr',
  'ohif-tmtv',
  'ohif-seg',
  'ohif-micro',
  'tiber-viewer',
  'ravelo-viewer',
  'volview',
  'slidescope',
  'meddream',
]
const UI_OPTIONS = {
  ViewersOrdering: EVERY_VIEWER,
  EnableViewerQuickButton: true,
  EnableOpenInMedDreamViewer: true,
  MedDreamViewerPublicRoot: '/meddream/',
  // Icons that nothing else in the interface shows: their glyphs come after the first paint.
  ViewersIcons: { volview: 'bi bi-airplane', 'ohif-seg': 'fa-solid fa-dragon fa-button' },
}

// The character an icon package's style sheet draws for a glyph.
function packageGlyph(sheet, prefix, name) {
  const css = readFileSync(new URL(`../node_modules/${sheet}`, import.meta.url), 'utf8')
  const [, code] = css.match(new RegExp(`\\.${prefix}-${name}:{1,2}before[^{]*\\{\\s*content:\\s*"\\\\([0-9a-f]+)"`))
  return String.fromCodePoint(parseInt(code, 16))
}

// A copy of a sample file in a series of its own, with another modality.
async function addSeries(host, sourceFile, modality, description) {
  const folder = mkdtempSync(join(tmpdir(), 'lumora-e2e-viewers-'))
  const file = join(folder, 'instance.dcm')
  copyFileSync(sourceFile, file)
  await run('dcmodify', ['-nb', '-gse', '-gin', '-m', `(0008,0060)=${modality}`, '-m', `(0008,103e)=${description}`, file])
  const stored = await fetch(`${host.baseUrl}/instances`, { method: 'POST', body: readFileSync(file) })
  assert.equal(stored.status, 200, await stored.text())
  rmSync(folder, { recursive: true, force: true })
}

async function studiesByDescription(host) {
  const records = await (await fetch(`${host.baseUrl}/studies?expand`)).json()
  return Object.fromEntries(records.map((record) => [record.MainDicomTags.StudyDescription, record]))
}

async function openList(host) {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1600, height: 1000 })
  await opened.page.goto(host.appUrl)
  await waitForShell(opened.page)
  await opened.page.locator('tr.study-row').first().waitFor()
  return opened
}

const studyGroup = (page, description) =>
  page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: description }) })

async function unfoldStudy(page, description) {
  const group = studyGroup(page, description)
  await group.locator('tr.study-row td.study-cell').first().click()
  await group.locator('.study-details .series-table[aria-busy="false"]').waitFor()
  return group
}

// Clicks a link that opens in a new tab and reads the stand-in page it opened.
async function openStandIn(context, link) {
  const [opened] = await Promise.all([context.waitForEvent('page'), link.click()])
  const shown = await readStandIn(opened)
  await opened.close()
  return shown
}

const viewerButton = (group, titleKey) => group.getByRole('button', { name: english[titleKey], exact: true })

describe('the viewer buttons, with OHIF reading DICOM JSON', () => {
  let host
  let studies
  before(async () => {
    host = await startDevHost({ lumora: { UiOptions: UI_OPTIONS }, host: { DevHost: { Extensions: VIEWER_EXTENSIONS } } })
    // A PET series beside the CT (the tumour-volume mode wants both) and a whole-slide series in
    // the MR study (the microscopy mode and the whole-slide viewer want one).
    const data = await generateSampleData()
    const first = (study) =>
      join(
        data,
        study,
        readdirSync(join(data, study))
          .filter((name) => name.endsWith('.dcm'))
          .sort()[0],
      )
    await addSeries(host, first('study-00001'), 'PT', 'PET stand-in')
    await addSeries(host, first('study-00002'), 'SM', 'Slide scan')
    studies = await studiesByDescription(host)
  })
  after(async () => {
    await host?.stop()
  })

  test('each viewer button of a study opens its stand-in with that study', async () => {
    const byUid = (study) => [{ level: 'study', by: 'StudyInstanceUID', value: study.MainDicomTags.StudyInstanceUID }]
    const byId = (study, status) => [{ level: 'study', by: 'ID', value: study.ID, ...(status ? { status } : {}) }]
    const ohif = (study) => ({
      opened: byId(study, '200'),
      loaded: [{ uid: study.MainDicomTags.StudyInstanceUID, instances: study.Instances.length }],
    })
    const cases = [
      ['Chest CT', 'view_in_tiber', 'tiber-viewer', (study) => ({ opened: byUid(study) })],
      ['Chest CT', 'view_in_ravelo', 'ravelo-viewer', (study) => ({ opened: byId(study) })],
      ['Chest CT', 'view_in_volview', 'volview', (study) => ({ opened: byId(study, '200') })],
      ['Chest CT', 'view_in_meddream', 'meddream', (study) => ({ opened: byUid(study) })],
      ['Chest CT', 'view_in_ohif', 'ohif', ohif],
      ['Chest CT', 'view_in_ohif_vr', 'ohif', ohif],
      ['Chest CT', 'view_in_ohif_tmtv', 'ohif', ohif],
      ['Chest CT', 'view_in_ohif_seg', 'ohif', ohif],
      ['Brain MRI', 'view_in_ohif_microscopy', 'ohif', ohif],
    ]
    const { page, context } = await openList(host)
    for (const description of new Set(cases.map(([name]) => name))) {
      const group = (await unfoldStudy(page, description)).locator('.study-details-actions .resource-button-group')
      const study = await (await fetch(`${host.baseUrl}/studies/${studies[description].ID}?expand`)).json()
      study.Instances = await (await fetch(`${host.baseUrl}/studies/${study.ID}/instances`)).json()
      for (const [, titleKey, viewer, expected] of cases.filter(([name]) => name === description)) {
        const shown = await openStandIn(context, viewerButton(group, titleKey))
        assert.equal(shown.viewer, viewer, titleKey)
        assert.deepEqual({ opened: shown.opened, loaded: shown.loaded }, { loaded: [], ...expected(study) }, `${description}: ${titleKey}`)
      }
    }
    await context.close()
  })

  test('a viewer icon that only the configuration names shows its glyph', async () => {
    const { page, context } = await openList(host)
    const group = (await unfoldStudy(page, 'Chest CT')).locator('.study-details-actions .resource-button-group')
    const cases = [
      ['view_in_volview', packageGlyph('bootstrap-icons/font/bootstrap-icons.css', 'bi', 'airplane'), 'bootstrap-icons'],
      ['view_in_ohif_seg', packageGlyph('@fortawesome/fontawesome-free/css/all.css', 'fa', 'dragon'), 'Font Awesome 6 Free'],
    ]
    for (const [titleKey, glyph, font] of cases) {
      const icon = await viewerButton(group, titleKey).locator('i').elementHandle()
      await until(
        page,
        `the glyph of ${titleKey}`,
        ([element, character]) => getComputedStyle(element, '::before').content === `"${character}"`,
        [icon, glyph],
      )
      const family = await icon.evaluate((element) => getComputedStyle(element, '::before').fontFamily)
      assert.ok(family.includes(font), `${titleKey}: ${family}`)
    }
    await context.close()
  })

  test('the viewer buttons of a series open their stand-ins with that series', async () => {
    const { page, context } = await openList(host)
    const cases = [
      ['Chest CT', 'Axial 5mm', 'view_in_ravelo', 'ravelo-viewer'],
      ['Chest CT', 'Axial 5mm', 'view_in_volview', 'volview'],
      ['Brain MRI', 'Slide scan', 'view_in_slidescope_viewer', 'slidescope'],
    ]
    for (const [description, seriesDescription, titleKey, viewer] of cases) {
      const group = await unfoldStudy(page, description)
      await group.locator('tr.series-row', { hasText: seriesDescription }).click()
      const series = group.locator('tbody.series-unfolded', { hasText: seriesDescription })
      const buttons = series.locator('.series-details-actions .resource-button-group')
      await viewerButton(buttons, titleKey).waitFor()
      const seriesList = await (await fetch(`${host.baseUrl}/studies/${studies[description].ID}/series`)).json()
      const { ID } = seriesList.find((record) => record.MainDicomTags.SeriesDescription === seriesDescription)
      const shown = await openStandIn(context, viewerButton(buttons, titleKey))
      assert.equal(shown.viewer, viewer)
      const expected = { level: 'series', by: 'ID', value: ID, ...(viewer === 'volview' ? { status: '200' } : {}) }
      assert.deepEqual(shown.opened, [expected], `${seriesDescription}: ${titleKey}`)
      await group.locator('tr.study-row td.study-cell').first().click()
    }
    await context.close()
  })

  test("the quick-viewer icon of each row opens the first listed viewer with the row's study", async () => {
    const { page, context } = await openList(host)
    for (const description of ['Chest CT', 'Abdominal ultrasound']) {
      const icon = studyGroup(page, description).locator('tr.study-row .quick-viewer-link')
      assert.equal(await icon.getAttribute('data-viewer'), 'ohif')
      const shown = await openStandIn(context, icon)
      assert.equal(shown.viewer, 'ohif')
      assert.deepEqual(
        shown.loaded.map(({ uid }) => uid),
        [studies[description].MainDicomTags.StudyInstanceUID],
        description,
      )
    }
    await context.close()
  })

  test('the selected studies open together in the toolkit viewer and in MedDream', async () => {
    const { page, context } = await openList(host)
    const chosen = ['Brain MRI', 'Whole body follow-up']
    for (const description of chosen) {
      await studyGroup(page, description).locator('tr.study-row input[type="checkbox"]').check()
    }
    const bulk = page.locator('.study-table-actions .resource-button-group')
    await until(
      page,
      'the bulk viewer buttons enabled',
      () => document.querySelector('.study-table-actions [data-viewer="tiber-viewer"]')?.getAttribute('aria-disabled') === 'false',
    )
    const uids = chosen.map((description) => studies[description].MainDicomTags.StudyInstanceUID)
    for (const [titleKey, viewer] of [
      ['view_in_tiber', 'tiber-viewer'],
      ['view_in_meddream', 'meddream'],
    ]) {
      const shown = await openStandIn(context, viewerButton(bulk, titleKey))
      assert.equal(shown.viewer, viewer)
      assert.deepEqual(shown.opened.map(({ value }) => value).sort(), [...uids].sort(), titleKey)
      assert.ok(shown.opened.every(({ by }) => by === 'StudyInstanceUID'))
    }
    // Several studies at once reach OHIF only through DICOMweb.
    assert.equal(await viewerButton(bulk, 'view_in_ohif').count(), 0)
    await context.close()
  })
})

describe('the OHIF buttons, with OHIF reading DICOMweb', () => {
  let host
  let studies
  before(async () => {
    host = await startDevHost({
      lumora: { UiOptions: { ...UI_OPTIONS, ViewersOrdering: ['ohif', 'ohif-seg'] } },
      host: {
        OHIF: { DataSource: 'dicom-web' },
        DicomWeb: { Enable: true },
        DevHost: { Extensions: VIEWER_EXTENSIONS.filter(({ ID }) => ID === 'ohif') },
      },
    })
    studies = await studiesByDescription(host)
    for (const study of Object.values(studies)) {
      study.Instances = await (await fetch(`${host.baseUrl}/studies/${study.ID}/instances`)).json()
    }
  })
  after(async () => {
    await host?.stop()
  })

  // Each study opened by its UID, and found by the viewer through the host's DICOMweb server.
  const expected = (descriptions) => ({
    opened: descriptions.map((description) => ({
      level: 'study',
      by: 'StudyInstanceUID',
      value: studies[description].MainDicomTags.StudyInstanceUID,
      status: '200',
    })),
    loaded: descriptions.map((description) => ({
      uid: studies[description].MainDicomTags.StudyInstanceUID,
      instances: studies[description].Instances.length,
    })),
  })
  const byUid = (shown) => ({
    opened: [...shown.opened].sort((a, b) => a.value.localeCompare(b.value)),
    loaded: [...shown.loaded].sort((a, b) => a.uid.localeCompare(b.uid)),
  })
  const sortedByUid = (descriptions) =>
    [...descriptions].sort((a, b) => studies[a].MainDicomTags.StudyInstanceUID.localeCompare(studies[b].MainDicomTags.StudyInstanceUID))

  test('a study and the selected studies open by their study UIDs', async () => {
    const { page, context } = await openList(host)
    const details = (await unfoldStudy(page, 'Chest CT')).locator('.study-details-actions .resource-button-group')
    for (const titleKey of ['view_in_ohif', 'view_in_ohif_seg']) {
      const shown = await openStandIn(context, viewerButton(details, titleKey))
      assert.equal(shown.viewer, 'ohif')
      assert.deepEqual({ opened: shown.opened, loaded: shown.loaded }, expected(['Chest CT']), titleKey)
    }

    const chosen = ['Chest CT', 'Abdominal ultrasound']
    for (const description of chosen) {
      await studyGroup(page, description).locator('tr.study-row input[type="checkbox"]').check()
    }
    await until(
      page,
      'the bulk OHIF button enabled',
      () => document.querySelector('.study-table-actions [data-viewer="ohif"]')?.getAttribute('aria-disabled') === 'false',
    )
    const shown = await openStandIn(context, viewerButton(page.locator('.study-table-actions .resource-button-group'), 'view_in_ohif'))
    assert.deepEqual(byUid(shown), expected(sortedByUid(chosen)))
    await context.close()
  })
})
