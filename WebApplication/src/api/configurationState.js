// The client keeps no options of its own: it reads the `configuration` store module at the
// moment of each call. The page attaches its store once, at start-up.
let store_ = null

export function attachStore(store) {
  store_ = store
}

function configuration() {
  return store_?.state?.configuration ?? {}
}

export function uiOptions() {
  return configuration().uiOptions ?? {}
}

export function maxStudiesDisplayed() {
  return uiOptions().MaxStudiesDisplayed ?? configuration().maxStudiesDisplayed ?? 100
}

export function requestedTagsForStudyList() {
  return configuration().requestedTagsForStudyList ?? []
}

export function installedPlugins() {
  return configuration().installedPlugins ?? {}
}
