import { createApp } from 'vue'
import '@vuepic/vue-datepicker/dist/main.css'
import App from './App.vue'
import { createAppRouter } from './router.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import { installMessageBus } from '../messageBus.js'
import { attachTagCatalogue } from '../helpers/index.js'

// The main application with its router, store, catalogue and message bus; not yet
// mounted.
export function createMainApplication(pagePath) {
  const app = createApp(App)
  const router = createAppRouter(pagePath)
  app.use(router)
  const store = createAppStore()
  app.use(store)
  const catalogue = createCatalogue()
  app.use(catalogue)
  attachTagCatalogue(catalogue)
  installMessageBus(app)
  return { app, router, store }
}
