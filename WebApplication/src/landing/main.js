import TokenLanding from './TokenLanding.vue'
import { startSinglePurposePage } from '../startSinglePurposePage.js'

startSinglePurposePage(TokenLanding, '#app-landing', (query) => ({ tokenValue: query.get('token') }))
