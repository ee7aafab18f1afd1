import * as api from '../api/index.js'
import { failureOf } from '../notices/failureReason.js'
import { SourceType } from '../store/sourceType.js'
import { buildFilterQuery, buildRemoteStudyQuery } from './queryBuilding.js'

// A search of the study list: the query built from the filters applied in the store, sent to
// the list's source, and the answer stored as the list. Only the latest search may write its
// results, its failure and clear the searching flag: a search that a later one superseded (or that
// was aborted) ends silently; one that failed leaves its reason in the store.

let searchGeneration_ = 0

// A remote answer (tag name to value) as a study record: the one map serves as study, patient
// and requested tags, and its StudyInstanceUID as identifier.
function remoteStudyRecord(answer) {
  return {
    ID: answer.StudyInstanceUID,
    MainDicomTags: answer,
    PatientMainDicomTags: answer,
    RequestedTags: answer,
    Labels: [],
    Series: [],
  }
}

const studyDate = (study) => study?.MainDicomTags?.StudyDate ?? ''

// Most recent first; undated studies last. The sort is stable, so equal dates keep the host's order.
const byDateDescending = (a, b) => {
  const left = studyDate(a)
  const right = studyDate(b)
  return left === right ? 0 : left < right ? 1 : -1
}

// A study must carry every label of the filter.
async function searchLocal(studies, limit, requestedTags) {
  const query = buildFilterQuery(studies.dicomTagsFilters)
  const answer = await api.findStudies(query, studies.labelsFilter, 'All', { limit, requestedTags })
  return [...(answer ?? [])].sort(byDateDescending)
}

async function searchRemote(studies, limit, requestedTags) {
  const query = buildRemoteStudyQuery(studies.dicomTagsFilters, requestedTags)
  const answers =
    studies.sourceType === SourceType.REMOTE_DICOM
      ? await api.remoteDicomFind('Study', studies.remoteSource, query, true, { throwOnFailure: true })
      : await api.qidoRs('Study', studies.remoteSource, query, true, limit, { throwOnFailure: true })
  return (Array.isArray(answers) ? answers : []).map(remoteStudyRecord)
}

// Empties the list and, unless the filter is empty, fills it with what the source finds. A
// failing search leaves the list empty and its reason in `searchFailure`; an aborted one leaves
// the list empty and says nothing. `limit`: at most that many studies (MaxStudiesDisplayed
// unless given); `keepRows`: the rows stay until the answer replaces them (asking for more of
// the same search keeps the unfolded study).
export async function searchStudies(store, { limit: askedLimit, keepRows = false } = {}) {
  const generation = ++searchGeneration_
  const { commit } = store
  if (!keepRows) {
    commit('studies/setStudiesIds', [])
    commit('studies/setStudies', [])
  }
  commit('studies/setSearchFailure', null)
  if (store.getters['studies/isFilterEmpty']) {
    commit('studies/setIsSearching', false)
    return
  }
  commit('studies/setIsSearching', true)
  try {
    const studies = store.state.studies
    const sourceType = studies.sourceType
    const limit = askedLimit ?? store.getters['configuration/maxStudiesDisplayed']
    const requestedTags = store.state.configuration.requestedTagsForStudyList
    const found =
      sourceType === SourceType.LOCAL_MORVANE
        ? await searchLocal(studies, limit, requestedTags)
        : await searchRemote(studies, limit, requestedTags)
    if (generation !== searchGeneration_) {
      return
    }
    const records = found.map((study) => ({ ...study, sourceType }))
    commit(
      'studies/setStudiesIds',
      records.map((study) => study.ID),
    )
    commit('studies/setStudies', records)
  } catch (error) {
    const failure = failureOf(error)
    if (failure === null) {
      console.log('Find studies cancelled')
    } else if (generation === searchGeneration_) {
      console.error('Find studies failed:', api.describeRequestError(error))
      commit('studies/setSearchFailure', failure)
    }
  } finally {
    if (generation === searchGeneration_) {
      commit('studies/setIsSearching', false)
    }
  }
}

// Aborts the search under way, whatever its source; it ends as a cancelled search.
export function cancelStudySearch() {
  api.cancelFindStudies()
  api.cancelRemoteDicomFind()
  api.cancelQidoRs()
}

// Any search under way stops delivering: used when the list turns to the most recent studies.
export function abandonStudySearch(store) {
  searchGeneration_++
  api.cancelFindStudies()
  store.commit('studies/setIsSearching', false)
  store.commit('studies/setSearchFailure', null)
}
