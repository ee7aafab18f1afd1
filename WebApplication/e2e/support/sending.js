// Steps shared by the tests that move studies between two dev hosts, as a user does it.
import { openPage } from './browser.js'
import { until, waitForShell } from './shell.js'

// The host's records of a DICOM UID (an empty list when it holds none).
export const lookup = async (host, uid) => (await fetch(`${host.baseUrl}/tools/lookup`, { method: 'POST', body: uid })).json()

export const studyGroup = (page, text) => page.locator('tbody.study-row-group', { has: page.locator('tr.study-row', { hasText: text }) })

// The last entry of the job list, once it has reached `state`.
export async function waitForLastJob(page, state) {
  const job = page.locator('.job-item').last()
  await job.waitFor()
  await until(
    page,
    `a job in the state ${state}`,
    (wanted) => {
      const items = document.querySelectorAll('.job-item')
      return items.length > 0 && items[items.length - 1].dataset.state === wanted
    },
    state,
  )
  return job
}

// Opens the local study list filtered by `filter` (the address's query), unfolds the study whose
// row shows `rowText` and chooses a target of its Send menu (`targetIndex` among those named
// `target`). Answers the page and its context, for the caller to close.
export async function sendFromStudyList(browser, appUrl, { filter, rowText, target, targetIndex = 0 }) {
  const opened = await openPage(browser)
  const { page } = opened
  await page.setViewportSize({ width: 1400, height: 900 })
  await page.goto(`${appUrl}#/filtered-studies?${filter}`)
  await waitForShell(page)
  const group = studyGroup(page, rowText)
  await group.locator('tr.study-row td.study-cell').first().click()
  const actions = group.locator('.study-details-actions')
  await actions.getByRole('button', { name: 'Send' }).first().click()
  await actions.locator('.send-to-target', { hasText: target }).nth(targetIndex).click()
  return opened
}

// A study of the host's own that no other host holds: an anonymized copy of `studyId` described
// "Copy to send". Answers its StudyInstanceUID.
export const COPY_DESCRIPTION = 'Copy to send'
export async function anonymizedCopy(host, studyId) {
  const copy = await (
    await fetch(`${host.baseUrl}/studies/${studyId}/anonymize`, {
      method: 'POST',
      body: JSON.stringify({ Replace: { StudyDescription: COPY_DESCRIPTION } }),
    })
  ).json()
  const record = await (await fetch(`${host.baseUrl}/studies/${copy.ID}`)).json()
  return record.MainDicomTags.StudyInstanceUID
}

// Sends the anonymized copy (see anonymizedCopy) from the local study list to `target`.
export const sendCopyFromStudyList = (browser, appUrl, target) =>
  sendFromStudyList(browser, appUrl, {
    filter: `StudyDescription=${encodeURIComponent(`"${COPY_DESCRIPTION}"`)}`,
    rowText: COPY_DESCRIPTION,
    target,
  })

// The study list of a remote source (source type "dicom" or "dicom-web"), once its banner shows.
export async function openRemoteStudyList(browser, appUrl, sourceType, source) {
  const opened = await openPage(browser)
  await opened.page.setViewportSize({ width: 1400, height: 900 })
  await opened.page.goto(`${appUrl}#/filtered-studies?source-type=${sourceType}&remote-source=${source}`)
  await opened.page.locator('.study-list-remote-banner').waitFor({ timeout: 15000 })
  return opened
}

export async function searchByPatientName(page, patientName) {
  await page.getByPlaceholder('John^Doe', { exact: true }).fill(patientName)
  await page.getByRole('button', { name: 'Search', exact: true }).click()
}
