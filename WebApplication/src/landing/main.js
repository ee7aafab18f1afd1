import '../sharedStyles.js'
import { createApp } from 'vue'
import TokenLanding from './TokenLanding.vue'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import { installMessageBus } from '../messageBus.js'

const app = createApp(TokenLanding)
app.use(createAppStore())
app.use(createCatalogue('en'))
installMessageBus(app)
app.mount('#app-landing')
