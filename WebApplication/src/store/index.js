import { createStore } from 'vuex'
import configuration from './modules/configuration.js'
import studies from './modules/studies.js'
import jobs from './modules/jobs.js'
import labels from './modules/labels.js'

export function createAppStore() {
  return createStore({
    strict: false,
    modules: { configuration, studies, jobs, labels },
  })
}
