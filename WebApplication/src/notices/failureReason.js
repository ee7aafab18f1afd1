import { isCancelledRequest, requestFailure } from '../api/index.js'

// What a failed request becomes on screen. null for a request that was aborted on purpose (a
// search that a later one superseded): that one ends silently.
export function failureOf(error) {
  if (isCancelledRequest(error) || error?.name === 'AbortError' || error?.name === 'CanceledError') {
    return null
  }
  return requestFailure(error)
}

// The reason of a failure ({ status, message } as failureOf gives it) in the interface language:
// "no answer" when nothing answered (network down, host stopped), the host's own "Message" when
// it gave one (a refusal, a remote query that failed), else the HTTP status.
export function failureReason(failure, t) {
  if (!failure || failure.status === null || failure.status === undefined) {
    return t('failure.no_answer')
  }
  return failure.message ?? t('failure.http_status', { status: failure.status })
}
