import TokenLanding from './TokenLanding.vue'
import { readToken } from '../api/index.js'
import { startSinglePurposePage } from '../startSinglePurposePage.js'

// The token leaves the address bar once read; a reload of the tab decodes the one kept for it.
startSinglePurposePage(TokenLanding, '#app-landing', (query) => ({ tokenValue: query.get('token') ?? readToken('token') }))
