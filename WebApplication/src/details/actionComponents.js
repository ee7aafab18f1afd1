// The action components that the details place beside each resource: the button group and the
// labels editor of the actions feature. They are found by file so that the details also build
// while that feature is absent; a component may provide others under the same names (tests do).
const buttonGroups = import.meta.glob('../actions/ResourceButtonGroup.vue', { eager: true })
const labelsEditors = import.meta.glob('../actions/LabelsEditor.vue', { eager: true })

const firstDefault = (modules) => Object.values(modules)[0]?.default ?? null

export const RESOURCE_BUTTON_GROUP = 'resourceButtonGroup'
export const LABELS_EDITOR = 'labelsEditor'
export const defaultResourceButtonGroup = firstDefault(buttonGroups)
export const defaultLabelsEditor = firstDefault(labelsEditors)
