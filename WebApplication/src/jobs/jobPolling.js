import * as api from '../api/index.js'

// How a job card follows its host job: a first look at once, the next one 400 ms after the
// answer, each wait 200 ms longer than the one before, never longer than 2 s, until the job is
// complete. A job the host no longer knows (404: it was restarted and forgot its jobs) ends there
// rather than being asked for ever; any other failure (the host busy, briefly unreachable) is
// tried again at the next turn.

export const FIRST_DELAY_MS = 400
export const DELAY_STEP_MS = 200
export const LONGEST_DELAY_MS = 2000

export const isComplete = (status) => status?.State === 'Success' || status?.State === 'Failure'

export const nextDelay = (previous) => (previous === null ? FIRST_DELAY_MS : Math.min(previous + DELAY_STEP_MS, LONGEST_DELAY_MS))

// onStatus(status) after each answer; onUnreadable(reason) when the job is gone. Answers the
// function that stops the following (nothing is reported after it).
export function followJob(jobId, { onStatus, onUnreadable }) {
  let stopped = false
  let timer = null
  let delay = null

  async function look() {
    timer = null
    try {
      const status = await api.getJobStatus(jobId)
      if (stopped) {
        return
      }
      onStatus(status)
      if (isComplete(status)) {
        return
      }
    } catch (error) {
      if (stopped) {
        return
      }
      if (api.requestFailure(error).status === 404) {
        onUnreadable(api.requestFailureMessage(error))
        return
      }
      console.warn(`The status of job ${jobId} could not be read:`, api.describeRequestError(error))
    }
    delay = nextDelay(delay)
    timer = setTimeout(look, delay)
  }

  look()
  return () => {
    stopped = true
    clearTimeout(timer)
  }
}

// The card's bar: running, the progress in green and the rest in grey; done, all green; failed
// (or gone), all red.
export function jobBar(status, unreadable) {
  if (unreadable || status?.State === 'Failure') {
    return [{ kind: 'failed', percent: 100 }]
  }
  if (status?.State === 'Success') {
    return [{ kind: 'success', percent: 100 }]
  }
  const progress = Math.min(100, Math.max(0, Number(status?.Progress) || 0))
  return [
    { kind: 'success', percent: progress },
    { kind: 'remaining', percent: 100 - progress },
  ]
}
