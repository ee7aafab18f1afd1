// The events of the page's message bus (messageBus.js), each with the one that sends it and the
// ones that hear it. The events about one study carry its identifier in their name, so that only
// that study's row and details hear them.

// The language picker switched the texts (payload: the language key); the study list
// re-translates its date presets.
export const LANGUAGE_CHANGED = 'language-changed'

// A label clicked in the side menu (payload: the label); the study list makes it the only label
// filter.
export const FILTER_LABEL_CHANGED = 'filter-label-changed'

// The add-series dialog added a series to the study; its row reads the study again and its
// details reload the series list.
export const seriesAddedToStudy = (studyId) => `added-series-to-study-${studyId}`

// The study details removed one of the study's series (not its last); its row reads the study
// again.
export const seriesDeletedFromStudy = (studyId) => `deleted-series-from-study-${studyId}`
