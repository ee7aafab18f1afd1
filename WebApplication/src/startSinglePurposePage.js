import './sharedStyles.js'
import { createApp } from 'vue'
import { createAppStore } from './store/index.js'
import { createCatalogue } from './i18n.js'
import { installMessageBus } from './messageBus.js'

// The start shared by the token landing and retrieve-and-view pages: store, English catalogue
// without a picker, message bus, then the page's root component on its element.
export function startSinglePurposePage(rootComponent, mountSelector) {
  const app = createApp(rootComponent)
  app.use(createAppStore())
  app.use(createCatalogue())
  installMessageBus(app)
  app.mount(mountSelector)
  return app
}
