import RetrieveAndView from './RetrieveAndView.vue'
import { startSinglePurposePage } from '../startSinglePurposePage.js'
import { readAddress } from './retrieveAndView.js'

startSinglePurposePage(RetrieveAndView, '#app-retrieve-and-view', (query) => ({ address: readAddress(query) }))
