import { reactive } from 'vue'
import { remoteModalityEcho } from '../api/index.js'

export const EchoStatus = Object.freeze({ CHECKING: 'checking', SUCCEEDED: 'succeeded', FAILED: 'failed' })

// The connectivity of each modality, checked anew each time the list opens: every modality is
// echoed at once and each status follows its own answer.
export function useModalityEcho(echo = remoteModalityEcho) {
  const statuses = reactive({})
  function checkAll(modalities) {
    for (const modality of modalities) {
      statuses[modality] = EchoStatus.CHECKING
      Promise.resolve()
        .then(() => echo(modality))
        .then(
          () => {
            statuses[modality] = EchoStatus.SUCCEEDED
          },
          () => {
            statuses[modality] = EchoStatus.FAILED
          },
        )
    }
  }
  return { statuses, checkAll }
}
