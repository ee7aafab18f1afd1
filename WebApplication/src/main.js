import './sharedStyles.js'
import { startMainApplication } from './shell/startMainApplication.js'

startMainApplication()
