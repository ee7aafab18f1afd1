import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { launchBrowser, openPage } from './support/browser.js'
import { startDevHost } from './support/devHost.js'
import { until, waitForShell } from './support/shell.js'

// The buttons acting on the selected studies, against the dev host with the sample data and a
// pretend toolkit-based viewer extension.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

const UI_OPTIONS = {
  EnableDownloadZip: true,
  EnableDownloadDicomDir: true,
  EnableDeleteResources: true,
  EnableEditLabels: true,
  EnableViewerQuickButton: true,
  ViewersOrdering: ['meddream', 'tiber-viewer', 'ohif'],
  ViewersIcons: { 'tiber-viewer': 'bi bi-grid' },
}
const PRETEND_VIEWER = { ID: 'tiber-viewer', Version: '1.0', Description: 'pretend viewer', RootUri: '/tiber-viewer/index.html' }

async function openList(host) {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 900 })
  await opened.page.goto(host.appUrl)
  await waitForShell(opened.page)
  await opened.page.locator('tr.study-row').first().waitFor()
  return opened
}

const bulkGroup = (page) => page.locator('.study-table-actions .resource-button-group')
const rowBoxes = (page) => page.locator('tr.study-row input[type="checkbox"]')

async function studyUids(host) {
  const ids = await (await fetch(`${host.baseUrl}/studies`)).json()
  const uids = {}
  for (const id of ids) {
    uids[id] = (await (await fetch(`${host.baseUrl}/studies/${id}`)).json()).MainDicomTags.StudyInstanceUID
  }
  return uids
}

describe('the buttons of the selection', () => {
  let host
  before(async () => {
    host = await startDevHost({ lumora: { UiOptions: UI_OPTIONS }, host: { DevHost: { Extensions: [PRETEND_VIEWER] } } })
  })
  after(async () => {
    await host?.stop()
  })

  test('without a selection the viewer and downloads are greyed, and the present viewer only is offered', async () => {
    const { page, context } = await openList(host)
    const group = bulkGroup(page)
    const tiber = group.getByRole('button', { name: 'View in TiberViewer' })
    await tiber.waitFor()
    assert.equal(await tiber.getAttribute('aria-disabled'), 'true')
    assert.equal(await group.getByRole('button', { name: 'Download ZIP' }).getAttribute('aria-disabled'), 'true')
    assert.equal(await group.getByRole('button', { name: 'View in OHIF' }).count(), 0, 'OHIF is not enabled by the options')
    assert.equal(await group.getByRole('button', { name: 'Delete' }).count(), 0, 'delete waits for a selection')
    assert.ok((await tiber.locator('i').getAttribute('class')).includes('bi-grid'), 'the configured icon')
    await context.close()
  })

  test('selects two studies and opens them in the pretend viewer, by their study UIDs', async () => {
    const { page, context } = await openList(host)
    const uids = await studyUids(host)
    await rowBoxes(page).nth(0).check()
    await rowBoxes(page).nth(1).check()
    const tiber = bulkGroup(page).getByRole('button', { name: 'View in TiberViewer' })
    await until(
      page,
      'the viewer button enabled',
      () => document.querySelector('.study-table-actions [data-viewer="tiber-viewer"]')?.getAttribute('aria-disabled') === 'false',
    )
    const href = await tiber.getAttribute('href')
    const listed = href.split('study=')[1].split(',')
    assert.equal(listed.length, 2)
    for (const uid of listed) {
      assert.ok(Object.values(uids).includes(uid), `${uid} is a study of the host`)
    }
    assert.ok(href.startsWith('../../tiber-viewer/index.html?study='))
    await context.close()
  })

  test('the quick-viewer icon of a row opens its study in the first available viewer', async () => {
    const { page, context } = await openList(host)
    const icon = page.locator('tr.study-row .quick-viewer-link').first()
    await icon.waitFor()
    assert.equal(await icon.getAttribute('data-viewer'), 'tiber-viewer', 'MedDream is off: the next listed viewer')
    assert.match(await icon.getAttribute('href'), /tiber-viewer\/index\.html\?study=[\d.]+$/)
    await context.close()
  })

  test('downloads the selection as a ZIP file', async () => {
    const { page, context } = await openList(host)
    await rowBoxes(page).nth(0).check()
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      bulkGroup(page).getByRole('button', { name: 'Download ZIP' }).click(),
    ])
    const file = await download.path()
    const bytes = readFileSync(file)
    assert.equal(bytes.subarray(0, 4).toString('latin1'), 'PK\u0003\u0004', 'a ZIP archive')
    await context.close()
  })

  test('adds a label to the selected studies through the labels dialog and sees it on their rows', async () => {
    const { page, context } = await openList(host)
    await rowBoxes(page).nth(0).check()
    await rowBoxes(page).nth(1).check()
    await bulkGroup(page).getByRole('button', { name: 'Edit labels' }).click()
    const dialog = page.locator('.bulk-labels-modal')
    await dialog.waitFor({ state: 'visible' })
    // Once shown, the dialog takes the focus: typing before then would lose the text to a change
    // of focus, which adds it as a label.
    await until(page, 'the dialog shown, with the focus', () =>
      document.querySelector('.bulk-labels-modal').contains(document.activeElement),
    )
    const input = dialog.locator('#bulk-labels-to-add')
    await input.fill('second opinion!')
    assert.equal(await input.inputValue(), 'secondopinion', 'refused characters are dropped')
    await input.press('Enter')
    await dialog.getByRole('button', { name: 'Add', exact: true }).click()
    await dialog.locator('.bulk-labels-message').filter({ hasText: 'secondopinion' }).waitFor()
    await dialog.getByRole('button', { name: 'Close' }).last().click()
    await until(
      page,
      'two rows show the new label',
      () => [...document.querySelectorAll('.study-label')].filter((badge) => badge.textContent.trim() === 'secondopinion').length === 2,
    )
    await context.close()
  })

  test('deletes the selected studies after confirming, and they leave the list', async () => {
    const { page, context } = await openList(host)
    const before = await (await fetch(`${host.baseUrl}/studies`)).json()
    await rowBoxes(page).nth(0).check()
    await bulkGroup(page).getByRole('button', { name: 'Delete' }).click()
    const dialog = page.locator('.modal.show')
    await dialog.getByText('Delete studies?').waitFor()
    // the page reloads once the studies are gone: wait for it from before the click, which may
    // come back after the reload has finished
    await Promise.all([page.waitForEvent('load'), dialog.getByRole('button', { name: 'Delete' }).click()])
    await waitForShell(page)
    await until(page, 'one row fewer', (count) => document.querySelectorAll('tr.study-row').length === count, before.length - 1)
    const left = await (await fetch(`${host.baseUrl}/studies`)).json()
    assert.equal(left.length, before.length - 1)
    await context.close()
  })
})

describe('the buttons of an unfolded study, series and instance', () => {
  // Two pretend viewers: TiberViewer opens studies only, VolView studies and series. OHIF is
  // listed but neither enabled nor present, so it has no button anywhere.
  const OPTIONS = {
    ...UI_OPTIONS,
    EnableDownloadDicomFile: true,
    EnableApiViewMenu: true,
    EnableModification: false,
    EnableAnonymization: false,
    EnableAddSeries: false,
    EnableShares: false,
    EnableSendTo: false,
    EnableOpenInOhifViewer: false,
    EnableOpenInOhifViewer3: false,
    ViewersOrdering: ['tiber-viewer', 'volview', 'ohif'],
  }
  const VOLVIEW = { ID: 'volview', Version: '1.0', Description: 'pretend viewer', RootUri: '/volview/index.html' }
  let host
  before(async () => {
    host = await startDevHost({ lumora: { UiOptions: OPTIONS }, host: { DevHost: { Extensions: [PRETEND_VIEWER, VOLVIEW] } } })
  })
  after(async () => {
    await host?.stop()
  })

  const studyGroup = (page, description) =>
    page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: description }) })
  // the titles of a group's own buttons and menus, in display order
  const buttonTitles = (group) =>
    group
      .locator(':scope > [aria-label], :scope > .action-dropdown > button')
      .evaluateAll((found) => found.map((button) => button.getAttribute('aria-label')))

  // Unfolds "Chest CT", its CT series and the series' first slice; answers the three groups.
  async function unfoldChestCt(page) {
    const study = studyGroup(page, 'Chest CT')
    await study.locator('tr.study-row td.study-cell').first().click()
    await study.locator('.study-details .series-table[aria-busy="false"]').waitFor()
    await study.locator('tr.series-row', { hasText: 'Axial 5mm' }).click()
    const series = study.locator('tbody.series-unfolded', { hasText: 'Axial 5mm' })
    await series.locator('.instance-table[aria-busy="false"] tr.instance-row').first().click()
    await series.locator('.instance-details[aria-busy="false"]').waitFor()
    return {
      study: study.locator('.study-details-actions .resource-button-group'),
      series: series.locator('.series-details-actions .resource-button-group'),
      instance: series.locator('.instance-details-actions .resource-button-group'),
    }
  }

  test('each level offers its own buttons, the viewers following the ordering and the present siblings', async () => {
    const { page, context } = await openList(host)
    const groups = await unfoldChestCt(page)
    const expected = {
      study: ['View in TiberViewer', 'View in VolView', 'Download ZIP', 'Download DICOMDIR', 'Delete', 'API'],
      series: ['View in VolView', 'Download ZIP', 'Download DICOMDIR', 'Delete', 'API'],
      instance: ['Preview', 'Download DICOM file', 'Delete', 'API'],
    }
    for (const [level, titles] of Object.entries(expected)) {
      await groups[level].getByRole('button', { name: 'API' }).waitFor()
      assert.deepEqual(await buttonTitles(groups[level]), titles, `the buttons of the ${level}`)
    }
    const studyId = (await (await fetch(`${host.baseUrl}/studies?expand`)).json()).find(
      (study) => study.MainDicomTags.StudyDescription === 'Chest CT',
    )
    const tiber = await groups.study.getByRole('button', { name: 'View in TiberViewer' }).getAttribute('href')
    assert.ok(tiber.endsWith(`tiber-viewer/index.html?study=${studyId.MainDicomTags.StudyInstanceUID}`), tiber)
    const volview = decodeURIComponent(await groups.study.getByRole('button', { name: 'View in VolView' }).getAttribute('href'))
    assert.ok(volview.includes(`volview/index.html?urls=[../studies/${studyId.ID}/archive]`), volview)
    await context.close()
  })

  test('an instance downloads as a DICOM file and the study as a DICOMDIR archive', async () => {
    const { page, context } = await openList(host)
    const groups = await unfoldChestCt(page)
    const downloaded = async (button) => {
      const [download] = await Promise.all([page.waitForEvent('download'), button.click()])
      return readFileSync(await download.path())
    }
    const file = await downloaded(groups.instance.getByRole('button', { name: 'Download DICOM file' }))
    assert.equal(file.subarray(128, 132).toString('latin1'), 'DICM', 'a DICOM file with its preamble')

    const media = await downloaded(groups.study.getByRole('button', { name: 'Download DICOMDIR' }))
    assert.equal(media.subarray(0, 4).toString('latin1'), 'PK\u0003\u0004', 'a ZIP archive')
    // the central directory lists the entry names; DICOMDIR is one of them
    assert.ok(media.includes(Buffer.from('DICOMDIR')), 'the archive holds a DICOMDIR')
    await context.close()
  })

  test('a label added in the study details shows on the row and on the host, and goes when removed', async () => {
    const { page, context } = await openList(host)
    const studies = await (await fetch(`${host.baseUrl}/studies?expand`)).json()
    const { ID: studyId } = studies.find((study) => study.MainDicomTags.StudyDescription === 'Chest CT')
    const labelsOnHost = async () => (await fetch(`${host.baseUrl}/studies/${studyId}/labels`)).json()
    const group = studyGroup(page, 'Chest CT')
    const foldOrUnfold = () => group.locator('tr.study-row td.study-cell').first().click()
    const badge = group.locator('.study-labels-row .study-label', { hasText: 'urgent' })
    const editor = group.locator('.study-details .labels-editor')
    await foldOrUnfold()
    await editor.getByLabel('Labels').fill('urgent')
    await editor.getByLabel('Labels').press('Enter')
    await editor.locator('.labels-editor-label', { hasText: 'urgent' }).waitFor()
    // the row shows its badges while folded
    await foldOrUnfold()
    await badge.waitFor()
    assert.ok((await labelsOnHost()).includes('urgent'))

    await foldOrUnfold()
    await editor.getByRole('button', { name: 'Remove urgent' }).click()
    await foldOrUnfold()
    await badge.waitFor({ state: 'detached' })
    assert.ok(!(await labelsOnHost()).includes('urgent'))
    await context.close()
  })
})
