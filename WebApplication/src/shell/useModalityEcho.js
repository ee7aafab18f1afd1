import { reactive } from 'vue'
import { remoteModalityEcho } from '../api/index.js'

export const EchoStatus = Object.freeze({ CHECKING: 'checking', SUCCEEDED: 'succeeded', FAILED: 'failed' })

// The connectivity of each modality, checked anew each time the list opens: every modality is
// echoed at once and each status follows its own answer. Only the latest check of a modality
// counts: an unreachable node may answer an earlier one long after a later one.
export function useModalityEcho(echo = remoteModalityEcho) {
  const statuses = reactive({})
  const latestCheck = new Map()
  function checkAll(modalities) {
    for (const modality of modalities) {
      const check = {}
      latestCheck.set(modality, check)
      statuses[modality] = EchoStatus.CHECKING
      const show = (status) => {
        if (latestCheck.get(modality) === check) {
          statuses[modality] = status
        }
      }
      Promise.resolve()
        .then(() => echo(modality))
        .then(
          () => show(EchoStatus.SUCCEEDED),
          () => show(EchoStatus.FAILED),
        )
    }
  }
  return { statuses, checkAll }
}
