// The report of one upload: what happened to each file, and the studies the upload reached.
// Messages are the host's words or these fixed ones; they are shown as text.

export const SKIPPED_MESSAGE = 'skipped'
export const EMPTY_ARCHIVE_MESSAGE = 'no valid DICOM files found in zip'

// A folder's index file: it describes the other files and holds no image of its own.
export const isDicomDirectory = (file) => file.name === 'DICOMDIR'

export function createUploadReport(id, filesCount) {
  return {
    id,
    filesCount,
    isRunning: true,
    successCount: 0,
    failedCount: 0,
    skippedCount: 0,
    // The studies already reported, in the order they showed up, and their records.
    uploadedStudiesIds: [],
    uploadedStudies: {},
    // { path, message } per file that was not stored, in upload order (two files may share a
    // name when they come from different drops).
    errorMessages: [],
  }
}

export function recordSkipped(report, path) {
  report.skippedCount++
  report.errorMessages.push({ path, message: SKIPPED_MESSAGE })
}

// Counts the host's answer to one file and answers the instances it stored: one record for a
// DICOM file, a list for an archive, where the entries the host refused come as records with
// "Status" "Refused", the entry's name and the host's reason; each is listed in the report.
export function recordAnswer(report, path, answer) {
  if (Array.isArray(answer)) {
    const stored = answer.filter((record) => record.Status !== 'Refused')
    for (const refused of answer.filter((record) => record.Status === 'Refused')) {
      report.errorMessages.push({ path: `${path}/${refused.Entry}`, message: refused.Message })
    }
    if (stored.length === 0) {
      report.failedCount++
      if (answer.length === 0) {
        report.errorMessages.push({ path, message: EMPTY_ARCHIVE_MESSAGE })
      }
      return []
    }
    report.successCount++
    return stored
  }
  report.successCount++
  return [answer]
}

// message: the client's requestFailureMessage for the file's request.
export function recordFailure(report, path, message) {
  report.failedCount++
  report.errorMessages.push({ path, message })
}

// True the first time a study shows up in this report; it is then counted as reported.
export function claimStudy(report, studyId) {
  if (!studyId || report.uploadedStudiesIds.includes(studyId)) {
    return false
  }
  report.uploadedStudiesIds.push(studyId)
  return true
}

// The three parts of the report's bar, as percentages of the files of the upload.
export function reportBar(report) {
  const percent = (count) => (report.filesCount > 0 ? (100 * count) / report.filesCount : 0)
  return {
    success: percent(report.successCount),
    skipped: percent(report.skippedCount),
    failed: percent(report.failedCount),
  }
}
