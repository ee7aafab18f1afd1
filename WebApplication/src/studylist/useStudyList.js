import { computed, inject, onBeforeUnmount, reactive, ref, watch } from 'vue'
import { useRoute, useRouter } from 'vue-router'
import { useStore } from 'vuex'
import * as api from '../api/index.js'
import { SourceType } from '../store/sourceType.js'
import { describeColumns } from './columns.js'
import { createMostRecentWalk } from './mostRecentWalk.js'
import { createSearchTimers } from './searchAsYouType.js'
import { readStudyListAddress, studyListLocation } from './studyListAddress.js'
import { useStudyListForm } from './useStudyListForm.js'

// The routes that show the list (the address may already name another page while the list
// is being taken down).
const LIST_PATHS = new Set(['/', '/index.html', '/filtered-studies'])

// What the study list does: reads its address, reloads itself (a search, or the most recent
// studies), applies the filters as the user types or asks, and writes its address back.
export function useStudyList() {
  const store = useStore()
  const route = useRoute()
  const router = useRouter()
  const messageBus = inject('messageBus')

  const studies = computed(() => store.state.studies)
  const options = computed(() => store.state.configuration.uiOptions ?? {})
  const loaded = computed(() => store.state.configuration.loaded)
  const isLocal = computed(() => studies.value.sourceType === SourceType.LOCAL_MORVANE)
  const columns = computed(() => describeColumns(options.value.StudyListColumns))
  const modalities = computed(() => options.value.ModalitiesFilter ?? [])
  // Remote sources are only searched on request.
  const searchMode = computed(() => (isLocal.value ? options.value.StudyListSearchMode ?? 'search-as-you-type' : 'search-button'))
  const lengthSettings = computed(() => ({
    searchMode: searchMode.value,
    minChars: options.value.StudyListSearchAsYouTypeMinChars ?? 3,
  }))
  const contentIfNoSearch = computed(() => options.value.StudyListContentIfNoSearch ?? 'most-recents')
  const maxStudies = computed(() => options.value.MaxStudiesDisplayed ?? store.state.configuration.maxStudiesDisplayed)

  const { form, fieldValue, fill, clear, allFields } = useStudyListForm({
    columns: () => columns.value,
    modalities: () => modalities.value,
  })

  const walkStatus = reactive({ loading: false, displaying: false })
  const walk = createMostRecentWalk({
    // Only the calls the walk makes: handing over the whole module as a value would make the
    // bundler build a namespace object, and with it a helper chunk every page must preload.
    client: { getChanges: api.getChanges, getStudy: api.getStudy, getLastChangeId: api.getLastChangeId },
    list: {
      clear: () => store.dispatch('studies/clearStudies'),
      add: (study) => store.dispatch('studies/addStudy', {
        studyId: study.ID,
        study: { ...study, sourceType: SourceType.LOCAL_MORVANE },
        reloadStats: false,
      }),
    },
    settings: () => ({
      maxStudies: maxStudies.value,
      countStudies: studies.value.statistics.CountStudies ?? 0,
      labelsFilter: [...studies.value.labelsFilter],
    }),
    status: walkStatus,
  })

  // Address changes the list made itself are not read back.
  let ownAddress = null
  // Filling the form from the address must not look like typing.
  let formSuspended = false

  function writeAddress() {
    const location = studyListLocation({
      sourceType: studies.value.sourceType,
      remoteSource: studies.value.remoteSource,
      filters: studies.value.dicomTagsFilters,
      labels: studies.value.labelsFilter,
    }, lengthSettings.value)
    const target = router.resolve(location).fullPath
    if (target !== route.fullPath) {
      ownAddress = target
      router.push(location)
    }
  }

  async function reload() {
    const onlyLabels = studies.value.labelsFilter.length > 0 && store.getters['studies/areTagFiltersEmpty']
    const showLatest = isLocal.value &&
      (store.getters['studies/isFilterEmpty'] || (contentIfNoSearch.value === 'most-recents' && onlyLabels))
    if (showLatest) {
      await store.dispatch('studies/abandonSearch')
      walk.stop()
      await store.dispatch('studies/clearStudies')
      if (contentIfNoSearch.value === 'most-recents') {
        await walk.start()
      }
      return
    }
    walk.stop()
    await store.dispatch('studies/reloadFilteredStudies')
  }

  async function apply(tag, value) {
    await store.dispatch('studies/updateFilterNoReload', { tag, value })
    writeAddress()
    await reload()
  }

  const timers = createSearchTimers({
    settings: () => ({ minChars: lengthSettings.value.minChars, delay: options.value.StudyListSearchAsYouTypeDelay ?? 400 }),
    apply,
  })

  // A field of the filter row changed (the user typed, picked or checked).
  function fieldChanged(column, previous) {
    if (formSuspended || searchMode.value !== 'search-as-you-type') {
      return
    }
    timers.fieldChanged(column.filterTag, fieldValue(column), previous, { immediate: column.input === 'modalities' })
  }

  // The search button, or Enter in the filter row: every field goes into the store at once.
  async function search() {
    timers.cancelAll()
    for (const [tag, value] of allFields()) {
      await store.dispatch('studies/updateFilterNoReload', { tag, value })
    }
    writeAddress()
    await reload()
  }

  const cancelSearch = () => store.dispatch('studies/cancelSearch')

  async function clearFilters() {
    timers.cancelAll()
    formSuspended = true
    clear()
    formSuspended = false
    await store.dispatch('studies/clearFilterNoReload')
    writeAddress()
    await reload()
  }

  async function loadFromAddress() {
    timers.cancelAll()
    walk.stop()
    await store.dispatch('studies/clearStudies')
    await store.dispatch('studies/clearFilterNoReload')
    const address = readStudyListAddress(route.query)
    store.commit('studies/setSource', address)
    await store.dispatch('studies/updateLabelsFilterNoReload', { labels: address.labels })
    for (const [tag, value] of Object.entries(address.filters)) {
      await store.dispatch('studies/updateFilterNoReload', { tag, value })
    }
    formSuspended = true
    fill(studies.value.dicomTagsFilters)
    formSuspended = false
    await reload()
  }

  async function showLabel(label) {
    await store.dispatch('studies/updateLabelsFilterNoReload', { labels: [label] })
    writeAddress()
    await reload()
  }

  // true once the list's first load (a search or the most-recent walk) has ended, however it ended
  const firstLoadSettled = ref(false)
  watch(loaded, (isLoaded) => {
    if (isLoaded) {
      loadFromAddress().finally(() => { firstLoadSettled.value = true })
    }
  }, { immediate: true })

  watch(() => route.fullPath, (path) => {
    if (path === ownAddress) {
      ownAddress = null
      return
    }
    if (loaded.value && LIST_PATHS.has(route.path)) {
      loadFromAddress()
    }
  })

  messageBus?.on('filter-label-changed', showLabel)
  onBeforeUnmount(() => {
    messageBus?.off('filter-label-changed', showLabel)
    timers.cancelAll()
    walk.stop()
  })

  return {
    studies, options, isLocal, columns, modalities, searchMode, lengthSettings, contentIfNoSearch, maxStudies,
    form, walkStatus, firstLoadSettled, fieldChanged, search, cancelSearch, clearFilters,
  }
}
