import './sharedStyles.js'
import { createApp } from 'vue'
import App from './shell/App.vue'
import { createAppRouter } from './shell/router.js'
import { createAppStore } from './store/index.js'
import { createCatalogue } from './i18n.js'
import { installMessageBus } from './messageBus.js'

const app = createApp(App)
app.use(createAppRouter(window.location.pathname))
app.use(createAppStore())
app.use(createCatalogue())
installMessageBus(app)
app.mount('#app')
