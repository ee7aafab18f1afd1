// The action components that the details place beside each resource: the button group and the
// labels editor of the actions feature. They are provided under these names, so that a test can
// put stand-ins in their place.
import LabelsEditor from '../actions/LabelsEditor.vue'
import ResourceButtonGroup from '../actions/ResourceButtonGroup.vue'

export const RESOURCE_BUTTON_GROUP = 'resourceButtonGroup'
export const LABELS_EDITOR = 'labelsEditor'
export const defaultResourceButtonGroup = ResourceButtonGroup
export const defaultLabelsEditor = LabelsEditor
