import { computed, ref, watch } from 'vue'
import { useStore } from 'vuex'
import * as api from '../api/index.js'
import { SourceType } from '../store/sourceType.js'

const WHOLE_SLIDE_SOP_CLASS = '1.2.840.10008.5.1.4.1.1.77.1.6'

// The context that the button rules read (permissions.js, viewers.js, transfers.js), built from
// a group's properties and the store at the moment of use.
export function useActionContext(props) {
  const store = useStore()
  const configuration = computed(() => store.state.configuration)
  const studies = computed(() => store.state.studies)
  const isLocal = computed(() => studies.value.sourceType === SourceType.LOCAL_MORVANE)

  // A local series' first instance tells its modality and whether it holds whole-slide images.
  const firstInstanceTags = ref(null)
  watch(
    () => [props.level, props.resourceId, props.seriesInstances?.[0]?.ID, isLocal.value],
    async () => {
      firstInstanceTags.value = null
      const first = props.seriesInstances?.[0]?.ID
      if (props.level !== 'series' || !isLocal.value || !first) {
        return
      }
      try {
        firstInstanceTags.value = await api.getSimplifiedInstanceTags(first)
      } catch (error) {
        console.warn('Unable to read the first instance of a series:', api.describeRequestError(error))
      }
    },
    { immediate: true },
  )

  const modalities = computed(() => {
    if (props.level === 'study') {
      return [...new Set((props.studySeries ?? []).map((series) => series.MainDicomTags?.Modality).filter(Boolean))]
    }
    if (props.level === 'series' && isLocal.value) {
      const modality = firstInstanceTags.value?.Modality
      return modality ? [modality] : []
    }
    return []
  })

  const context = computed(() => {
    const selectedStudies = props.level === 'bulk' ? studies.value.selectedStudies : []
    return {
      level: props.level,
      isLocal: isLocal.value,
      sourceType: studies.value.sourceType,
      remoteSource: studies.value.remoteSource,
      options: configuration.value.uiOptions ?? {},
      plugins: configuration.value.installedPlugins ?? {},
      apiVersion: configuration.value.system?.ApiVersion,
      ownAet: configuration.value.system?.DicomAet,
      ohifDataSource: configuration.value.ohifDataSource,
      peers: configuration.value.morvanePeers,
      dicomWebServers: configuration.value.targetDicomWebServers,
      dicomModalities: configuration.value.targetDicomModalities,
      selectionCount: selectedStudies.length,
      selectedStudies,
      selectedStudyUids: selectedStudies.map((study) => study.MainDicomTags?.StudyInstanceUID),
      resourceId: props.resourceId,
      resourceDicomUid: props.resourceDicomUid,
      modalities: modalities.value,
      isWholeSlide: firstInstanceTags.value?.SOPClassUID === WHOLE_SLIDE_SOP_CLASS || firstInstanceTags.value?.Modality === 'SM',
      patientMainDicomTags: props.patientMainDicomTags,
      studyMainDicomTags: props.studyMainDicomTags,
      seriesMainDicomTags: props.seriesMainDicomTags,
      instanceTags: props.instanceTags,
    }
  })

  // The resources of the group's links and tokens: the selection, or the one resource.
  const resourcesIds = computed(() => (props.level === 'bulk' ? studies.value.selectedStudiesIds : [props.resourceId]))
  return { context, resourcesIds, store }
}
