import '../sharedStyles.js'
import { createApp } from 'vue'
import RetrieveAndView from './RetrieveAndView.vue'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import { installMessageBus } from '../messageBus.js'

const app = createApp(RetrieveAndView)
app.use(createAppStore())
app.use(createCatalogue('en'))
installMessageBus(app)
app.mount('#app-retrieve-and-view')
