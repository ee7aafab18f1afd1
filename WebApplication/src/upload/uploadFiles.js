import * as api from '../api/index.js'
import { SourceType } from '../store/sourceType.js'
import { claimStudy, isDicomDirectory, recordAnswer, recordFailure, recordSkipped } from './uploadReport.js'

// Sends the files of one upload to the host, strictly one after the other, and fills `report`
// (reactive, so that its card follows). `files` holds { file, path } with the File handles the
// browser gave: a file's bytes are read by the browser as its request goes out, so no more than
// one file is held at a time, however large the upload.
export async function uploadFiles(report, files, store) {
  try {
    await uploadEach(report, files, store)
  } finally {
    report.isRunning = false
  }
}

async function uploadEach(report, files, store) {
  for (const { file, path } of files) {
    if (isDicomDirectory(file)) {
      recordSkipped(report, path)
      continue
    }
    let instances
    try {
      instances = recordAnswer(report, path, await api.uploadFile(file))
    } catch (error) {
      recordFailure(report, path, api.requestFailureMessage(error))
      continue
    }
    for (const instance of instances) {
      if (claimStudy(report, instance?.ParentStudy)) {
        await reportStudy(report, instance.ParentStudy, store)
      }
    }
  }
}

// The study's record goes into the report and, when the list shows the local archive, into the
// list whatever its filter, with the tags the list's columns ask for. A remote list is left as it
// is: the study is not one of its archive.
async function reportStudy(report, studyId, store) {
  let study
  try {
    study = await api.getStudy(studyId, store.state.configuration.requestedTagsForStudyList)
  } catch (error) {
    console.warn(`The uploaded study ${studyId} could not be read:`, api.describeRequestError(error))
    return
  }
  report.uploadedStudies[studyId] = study
  try {
    if (store.state.studies.sourceType === SourceType.LOCAL_MORVANE) {
      await store.dispatch('studies/addStudy', { studyId, study, reloadStats: true })
    } else {
      await store.dispatch('studies/loadStatistics')
    }
  } catch (error) {
    console.warn('The statistics could not be reloaded after an upload:', api.describeRequestError(error))
  }
}
