import { computed, inject } from 'vue'
import { useStore } from 'vuex'
import { SourceType } from '../store/sourceType.js'
import { LABELS_EDITOR, RESOURCE_BUTTON_GROUP, defaultLabelsEditor, defaultResourceButtonGroup } from './actionComponents.js'

// What every detail view reads: the list's source (with the cap of its queries), the options,
// and the action components.
export function useDetailsContext() {
  const store = useStore()
  const source = computed(() => ({
    sourceType: store.state.studies.sourceType,
    remoteSource: store.state.studies.remoteSource,
    limit: store.getters['configuration/maxStudiesDisplayed'],
  }))
  return {
    store,
    source,
    isLocal: computed(() => source.value.sourceType === SourceType.LOCAL_MORVANE),
    options: computed(() => store.state.configuration.uiOptions ?? {}),
    buttonGroup: inject(RESOURCE_BUTTON_GROUP, defaultResourceButtonGroup),
    labelsEditor: inject(LABELS_EDITOR, defaultLabelsEditor),
  }
}
