import { computed, inject, onBeforeUnmount, reactive, ref, shallowRef, watch } from 'vue'
import { useRoute, useRouter } from 'vue-router'
import { useStore } from 'vuex'
import * as api from '../api/index.js'
import { FILTER_LABEL_CHANGED } from '../messageBusEvents.js'
import { SourceType } from '../store/sourceType.js'
import { describeColumns } from './columns.js'
import { FilterInput } from './filterSchema.js'
import { createMostRecentWalk } from './mostRecentWalk.js'
import { createSearchTimers } from './searchAsYouType.js'
import { readStudyListAddress, studyListLocation } from './studyListAddress.js'
import { abandonStudySearch, cancelStudySearch, searchStudies } from './studySearch.js'

// The routes that show the list (the address may already name another page while the list
// is being taken down).
const LIST_PATHS = new Set(['/', '/index.html', '/filtered-studies'])

// What the study list does: reads its address, reloads itself (a search, or the most recent
// studies), applies the filters as the user types or asks, and writes its address back.
//
// The applied filters have one owner, the `studies` store. Every change goes the same way: into
// the store, then the address is written from the store, then the list reloads. The address is
// read back into the store only when it says something else than the store would write, that is
// when someone else changed it (a link, the browser's history, a typed address).
export function useStudyList() {
  const store = useStore()
  const route = useRoute()
  const router = useRouter()
  const messageBus = inject('messageBus')

  const studies = computed(() => store.state.studies)
  const options = computed(() => store.state.configuration.uiOptions ?? {})
  // The list needs the options and the siblings only: it does not wait for the host's lists and
  // system record, which the side menu loads meanwhile.
  const loaded = computed(() => store.state.configuration.lmaConfigurationLoaded)
  const isLocal = computed(() => studies.value.sourceType === SourceType.LOCAL_MORVANE)
  const columns = computed(() => describeColumns(options.value.StudyListColumns))
  const modalities = computed(() => options.value.ModalitiesFilter ?? [])
  // Remote sources are only searched on request.
  const searchMode = computed(() => (isLocal.value ? (options.value.StudyListSearchMode ?? 'search-as-you-type') : 'search-button'))
  const lengthSettings = computed(() => ({
    searchMode: searchMode.value,
    minChars: options.value.StudyListSearchAsYouTypeMinChars ?? 3,
  }))
  const contentIfNoSearch = computed(() => options.value.StudyListContentIfNoSearch ?? 'most-recents')
  const maxStudies = computed(() => store.getters['configuration/maxStudiesDisplayed'])
  // How many studies the list may show: MaxStudiesDisplayed, and as many more each time the user
  // asks for more; back to MaxStudiesDisplayed when the filters change.
  const shownLimit = ref(null)
  const limit = computed(() => shownLimit.value ?? maxStudies.value)
  const requestedTags = () => store.state.configuration.requestedTagsForStudyList

  // What the filter row's fields show: a new object each time the applied filters were replaced
  // from outside the row (an address read, the clear button), never while the user types.
  const shownFilters = shallowRef({})
  const showAppliedFilters = () => {
    shownFilters.value = { ...studies.value.dicomTagsFilters }
  }

  const walkStatus = reactive({ loading: false, displaying: false, failure: null })
  const walk = createMostRecentWalk({
    // Only the calls the walk makes: handing over the whole module as a value would make the
    // bundler build a namespace object, and with it a helper chunk every page must preload.
    client: {
      getChanges: api.getChanges,
      getStudy: (id) => api.getStudy(id, requestedTags()),
      getLastChangeId: api.getLastChangeId,
    },
    list: {
      clear: () => store.dispatch('studies/clearStudies'),
      add: (study) =>
        store.dispatch('studies/addStudy', {
          studyId: study.ID,
          study: { ...study, sourceType: SourceType.LOCAL_MORVANE },
          reloadStats: false,
        }),
    },
    settings: () => ({
      maxStudies: limit.value,
      countStudies: studies.value.statistics.CountStudies ?? 0,
      labelsFilter: [...studies.value.labelsFilter],
    }),
    status: walkStatus,
  })

  // The list's location for the applied filters, and its address as the router writes it.
  const appliedFiltersLocation = () =>
    studyListLocation(
      {
        sourceType: studies.value.sourceType,
        remoteSource: studies.value.remoteSource,
        filters: studies.value.dicomTagsFilters,
        labels: studies.value.labelsFilter,
      },
      lengthSettings.value,
    )
  const addressOfAppliedFilters = () => router.resolve(appliedFiltersLocation()).fullPath

  function writeAddress() {
    const location = appliedFiltersLocation()
    if (router.resolve(location).fullPath !== route.fullPath) {
      router.push(location)
    }
  }

  async function reload({ keepRows = false } = {}) {
    const onlyLabels = studies.value.labelsFilter.length > 0 && store.getters['studies/areTagFiltersEmpty']
    const showLatest =
      isLocal.value && (store.getters['studies/isFilterEmpty'] || (contentIfNoSearch.value === 'most-recents' && onlyLabels))
    if (showLatest) {
      abandonStudySearch(store)
      walk.stop()
      if (!keepRows) {
        store.dispatch('studies/clearStudies')
      }
      if (contentIfNoSearch.value === 'most-recents') {
        await walk.start({ keepRows })
      }
      return
    }
    walk.stop()
    await searchStudies(store, { limit: limit.value, keepRows })
  }

  // The filters changed: the list starts again from MaxStudiesDisplayed.
  function reloadFromStart() {
    shownLimit.value = null
    return reload()
  }

  async function showMore() {
    shownLimit.value = limit.value + maxStudies.value
    await reload({ keepRows: true })
  }

  async function apply(tag, value) {
    await store.dispatch('studies/updateFilterNoReload', { tag, value })
    writeAddress()
    await reloadFromStart()
  }

  const timers = createSearchTimers({
    settings: () => ({ minChars: lengthSettings.value.minChars, delay: options.value.StudyListSearchAsYouTypeDelay ?? 400 }),
    apply,
  })

  // The user changed a field of the filter row (typed, picked or checked).
  function fieldEdited({ tag, value, previous, input }) {
    if (searchMode.value === 'search-as-you-type') {
      timers.fieldChanged(tag, value, previous, { immediate: input === FilterInput.Modalities })
    }
  }

  // The search button, or Enter in the filter row: every field ([tag, value]) goes into the store
  // at once.
  async function search(fields) {
    timers.cancelAll()
    for (const [tag, value] of fields) {
      await store.dispatch('studies/updateFilterNoReload', { tag, value })
    }
    writeAddress()
    await reloadFromStart()
  }

  const cancelSearch = () => cancelStudySearch()

  async function clearFilters() {
    timers.cancelAll()
    await store.dispatch('studies/clearFilterNoReload')
    showAppliedFilters()
    writeAddress()
    await reloadFromStart()
  }

  // Without a pause between the address and the search's request: at start-up the request leaves
  // in the task that stored the configuration, before the page is drawn with it (these actions
  // write the store at once; their promises carry nothing).
  async function loadFromAddress() {
    timers.cancelAll()
    walk.stop()
    store.dispatch('studies/clearStudies')
    store.dispatch('studies/clearFilterNoReload')
    const address = readStudyListAddress(route.query)
    store.commit('studies/setSource', address)
    store.dispatch('studies/updateLabelsFilterNoReload', { labels: address.labels })
    for (const [tag, value] of Object.entries(address.filters)) {
      store.dispatch('studies/updateFilterNoReload', { tag, value })
    }
    showAppliedFilters()
    await reloadFromStart()
  }

  async function showLabel(label) {
    await store.dispatch('studies/updateLabelsFilterNoReload', { labels: [label] })
    writeAddress()
    await reloadFromStart()
  }

  // true once the list's first load (a search or the most-recent walk) has ended, however it ended
  const firstLoadSettled = ref(false)
  // At once ("sync"), not after the components drawn with the new options: the first search's
  // answer is awaited while the page is drawn.
  watch(
    loaded,
    (isLoaded) => {
      if (isLoaded) {
        loadFromAddress().finally(() => {
          firstLoadSettled.value = true
        })
      }
    },
    { immediate: true, flush: 'sync' },
  )

  watch(
    () => route.fullPath,
    (address) => {
      if (loaded.value && LIST_PATHS.has(route.path) && address !== addressOfAppliedFilters()) {
        loadFromAddress()
      }
    },
  )

  messageBus?.on(FILTER_LABEL_CHANGED, showLabel)
  onBeforeUnmount(() => {
    messageBus?.off(FILTER_LABEL_CHANGED, showLabel)
    timers.cancelAll()
    walk.stop()
  })

  return {
    studies,
    options,
    isLocal,
    columns,
    modalities,
    searchMode,
    lengthSettings,
    contentIfNoSearch,
    maxStudies,
    shownFilters,
    walkStatus,
    firstLoadSettled,
    fieldEdited,
    search,
    cancelSearch,
    clearFilters,
    retry: reload,
    limit,
    showMore,
  }
}
