import './sharedStyles.js'
import { startMainApplication } from './shell/startMainApplication.js'
import { loadOtherIconGlyphsAfterPaint } from './iconGlyphs.js'

startMainApplication().finally(loadOtherIconGlyphsAfterPaint)
