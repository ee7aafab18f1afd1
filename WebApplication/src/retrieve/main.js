import RetrieveAndView from './RetrieveAndView.vue'
import { startSinglePurposePage } from '../startSinglePurposePage.js'

startSinglePurposePage(RetrieveAndView, '#app-retrieve-and-view')
