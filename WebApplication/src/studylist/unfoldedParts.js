// What the list shows after its first paint, or only on demand: the buttons acting on the
// selection, a study's details and its report links. One module, so that the bundler puts all of
// it (and the dialogs behind the buttons) in a single chunk loaded when first used.
export { default as ResourceButtonGroup } from '../actions/ResourceButtonGroup.vue'
export { default as ReportLink } from '../actions/ReportLink.vue'
export { default as StudyDetails } from '../details/StudyDetails.vue'
