import * as api from '../api/index.js'

// After a modification succeeded: each listed study it started from is read again (replaced in
// the list, or removed when the host no longer has it: moved away, or modified without keeping
// its source), and each study it produced is added or replaced.
export async function refreshListedStudies(store, { sourceStudyIds, resultStudyIds }) {
  const requestedTags = store.state.configuration.requestedTagsForStudyList ?? []
  const listed = (id) => store.state.studies.studiesIds.includes(id)
  for (const studyId of new Set([...sourceStudyIds, ...resultStudyIds])) {
    if (!listed(studyId) && !resultStudyIds.includes(studyId)) {
      continue
    }
    try {
      const study = await api.getStudy(studyId, requestedTags)
      await store.dispatch('studies/addStudy', { studyId, study, reloadStats: true })
    } catch (error) {
      if (api.requestFailure(error).status === 404) {
        await store.dispatch('studies/deleteStudy', { studyId })
      } else {
        console.warn('Unable to read a modified study again:', api.describeRequestError(error))
      }
    }
  }
}
