import './sharedStyles.js'
import { createApp } from 'vue'
import * as api from './api/index.js'
import { createAppStore } from './store/index.js'
import { createCatalogue } from './i18n.js'
import { installMessageBus } from './messageBus.js'
import { applyAddressTokens } from './shell/addressTokens.js'

// The start shared by the token landing and retrieve-and-view pages: the pre-login answer, the
// address credentials (kept for the tab, sent as headers, taken out of the address bar), then
// store, English catalogue without a picker, message bus and the page's root component.
// `propsFromAddress` reads what the page needs from the query before the credentials leave it.
export async function startSinglePurposePage(rootComponent, mountSelector, propsFromAddress = () => ({})) {
  try {
    await api.loadPreLoginConfiguration()
  } catch (error) {
    // Its content is not used here: the page goes on without it.
    console.error('Could not load the pre-login configuration:', error?.message ?? error)
  }
  const props = propsFromAddress(new URLSearchParams(window.location.search))
  const storage = { setItem: api.storeToken, getItem: api.readToken }
  applyAddressTokens({ location: window.location, history: window.history, storage, updateAuthHeader: api.updateAuthHeader })

  const app = createApp(rootComponent, props)
  app.use(createAppStore())
  app.use(createCatalogue())
  installMessageBus(app)
  app.mount(mountSelector)
  return app
}
