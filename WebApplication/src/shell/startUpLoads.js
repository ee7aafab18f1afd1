import { applyThemeWhenKnown, linkCustomStyleSheet } from './theme.js'

async function loadEverything(store) {
  await store.dispatch('configuration/load')
  await store.dispatch('studies/initialLoad')
  await store.dispatch('labels/refresh')
}

// Resolves once Lumora's configuration answer is stored, or once the start-up loads ended
// without it (a failure, which they report).
function configurationSettled(store, loading) {
  return new Promise((resolve) => {
    const stop = store.watch(
      (state) => state.configuration.lmaConfigurationLoaded,
      (stored) => {
        if (stored) {
          stop()
          resolve()
        }
      },
      { flush: 'sync' },
    )
    const settle = () => {
      stop()
      resolve()
    }
    loading.then(settle, settle)
  })
}

// What the main page asks for at start: the administrator's style sheet and theme, then the
// configuration, the statistics and the labels, in this order. Begun before the application is
// mounted; the returned promise says when the configuration is there, so that the page is
// first drawn with its options (and the study list's first search leaves from that drawing)
// instead of being drawn once without them and again with them.
export function beginStartUpLoads(store, document = window.document) {
  applyThemeWhenKnown(document, linkCustomStyleSheet(document))
  const loading = loadEverything(store)
  loading.catch((error) => console.error('Start-up load failed:', error?.message ?? error))
  return configurationSettled(store, loading)
}
