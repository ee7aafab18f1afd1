import { reactive } from 'vue'
import { failureOf, failureReason } from './failureReason.js'

// The short messages that tell the user an action failed (a send, a retrieve, a delete, a label
// change): shown on screen by FailureNotices until closed or for `SHOWN_FOR_MS`.

export const SHOWN_FOR_MS = 12000
let nextId_ = 1

export const notices = reactive([])

export function dismissNotice(id) {
  const index = notices.findIndex((notice) => notice.id === id)
  if (index !== -1) {
    notices.splice(index, 1)
  }
}

// `key`: the catalogue text of what failed, given the values `values` and `reason`. An aborted
// request shows nothing. Answers the notice's id (null when nothing is shown).
export function noticeFailure(key, error, values = {}) {
  const failure = failureOf(error)
  if (failure === null) {
    return null
  }
  const id = nextId_++
  notices.push({
    id,
    text: (t) => t(key, { ...values, reason: failureReason(failure, t) }),
  })
  setTimeout(() => dismissNotice(id), SHOWN_FOR_MS)
  return id
}
