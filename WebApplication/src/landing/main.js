import TokenLanding from './TokenLanding.vue'
import { startSinglePurposePage } from '../startSinglePurposePage.js'

startSinglePurposePage(TokenLanding, '#app-landing')
