import * as api from '../api/index.js'
import { ohifLink } from '../actions/viewers.js'

// The retrieve-and-view page's client against the host. `configurationLoaded` is the store's
// configuration load: the move waits for it, so that it always names our own AE title, and so
// does the choice of the OHIF address, which depends on the options.
export function createHostClient(store, configurationLoaded) {
  const configuration = () => store.state.configuration
  return {
    findStudy: api.findStudy,
    remoteDicomFind: (level, modality, query) => api.remoteDicomFind(level, modality, query, false, { throwOnFailure: true }),
    getJobStatus: api.getJobStatus,
    getStudyInstances: api.getStudyInstances,
    async retrieve(modality, studyUid) {
      await configurationLoaded
      const ownAet = configuration().system?.DicomAet
      if (!ownAet) {
        throw new Error('The host did not give its own AE title ("DicomAet")')
      }
      return api.remoteDicomRetrieveResource('Study', modality, { StudyInstanceUID: studyUid }, ownAet)
    },
    async viewerAddress(viewer, { uid, id }) {
      switch (viewer) {
        case 'tiber-app':
          return api.getTiberViewerUrl('study', uid)
        case 'ravelo-app':
          return api.getRaveloViewerUrl('study', id)
        case 'ohif-viewer': {
          await configurationLoaded
          const context = {
            options: configuration().uiOptions,
            level: 'study',
            ohifDataSource: configuration().ohifDataSource,
            resourceDicomUid: uid,
            resourceId: id,
          }
          return ohifLink(context, 'basic')
        }
        default:
          return null
      }
    },
    navigate: (address) => window.location.assign(address),
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  }
}
