import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { followJob, jobBar } from './jobPolling.js'

// A job card's polling over the page's real HTTP client, with a fake clock for the card's own
// timers: the waits it sets are held by the test and fired at once, so each wait is read exactly
// and no time passes. The HTTP client's timers (keep-alive, connection deadlines) stay on the real
// clock so that requests behave as in a page. The server answers from a script, one per look.
const page = pageWithServer()

const turn = () => new Promise((resolve) => setImmediate(resolve))

let held
beforeEach(() => {
  held = []
  const realSetTimeout = globalThis.setTimeout
  const realClearTimeout = globalThis.clearTimeout
  vi.spyOn(globalThis, 'setTimeout').mockImplementation((callback, delay, ...rest) => {
    if (!new Error().stack.includes('jobPolling.js')) {
      return realSetTimeout(callback, delay, ...rest)
    }
    const timer = { callback, delay, cleared: false }
    held.push(timer)
    return timer
  })
  vi.spyOn(globalThis, 'clearTimeout').mockImplementation((timer) => {
    if (held.includes(timer)) {
      timer.cleared = true
    } else {
      realClearTimeout(timer)
    }
  })
})
afterEach(() => {
  vi.restoreAllMocks()
})

const pendingTimers = () => held.filter((timer) => !timer.fired && !timer.cleared)

// Follows the job through `answers` (one per look) until the card is told it ended, firing each
// wait once it is set. Answers the waits, how many looks reached the server, and what the card
// was told.
async function follow(answers) {
  let looks = 0
  page.server.answerWith(() => answers[looks++])
  const told = []
  followJob('job-1', {
    onStatus: (status) => told.push(status.State),
    onUnreadable: (reason) => told.push(`unreadable: ${reason}`),
  })
  const ended = () => /^(Success|Failure|unreadable)/.test(told.at(-1) ?? '')
  for (;;) {
    while (pendingTimers().length === 0 && !ended()) {
      await turn()
    }
    if (ended()) {
      return { waits: held.map((timer) => timer.delay), looks, told, pending: pendingTimers().length }
    }
    const [timer] = pendingTimers()
    timer.fired = true
    timer.callback()
  }
}

const running = (progress) => ({ json: { State: 'Running', Progress: progress } })

describe('following a job', () => {
  it('looks at once, then after 400 ms, each wait 200 ms longer, at most 2 s, until the job succeeds', async () => {
    const answers = [...Array.from({ length: 11 }, (_, i) => running(i * 9)), { json: { State: 'Success', Progress: 100 } }]
    const { waits, looks, told, pending } = await follow(answers)
    expect(looks).toBe(12)
    expect(waits).toEqual([400, 600, 800, 1000, 1200, 1400, 1600, 1800, 2000, 2000, 2000])
    expect(told.at(-1)).toBe('Success')
    expect(pending).toBe(0)
    expect(page.server.requests.every((request) => request.path === '/jobs/job-1')).toBe(true)
  })

  it('stops at a failure', async () => {
    const { told, pending } = await follow([running(10), { json: { State: 'Failure', Progress: 40 } }])
    expect(told).toEqual(['Running', 'Failure'])
    expect(pending).toBe(0)
  })

  it("ends a job the host no longer knows, with the host's reason", async () => {
    const { told, pending } = await follow([running(10), { status: 404, json: { Message: 'Unknown job' } }])
    expect(told).toEqual(['Running', 'unreadable: Unknown job'])
    expect(pending).toBe(0)
  })

  it('keeps looking while the host fails or cannot be reached', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { waits, told } = await follow([{ status: 500, json: {} }, { drop: true }, { json: { State: 'Success' } }])
    expect(waits).toEqual([400, 600])
    expect(told).toEqual(['Success'])
    expect(warn).toHaveBeenCalledTimes(2)
    warn.mockRestore()
  })
})

describe('closing the card', () => {
  it('stops the looks: the pending wait is dropped and nothing more is asked', async () => {
    page.server.answerWith(() => running(5))
    const stop = followJob('job-1', { onStatus: () => {}, onUnreadable: () => {} })
    while (pendingTimers().length === 0) {
      await turn()
    }
    stop()
    expect(pendingTimers()).toHaveLength(0)
    expect(page.server.requests).toHaveLength(1)
  })
})

describe('the bar of a job card', () => {
  it.each([
    [
      'before the first answer',
      null,
      null,
      [
        { kind: 'success', percent: 0 },
        { kind: 'remaining', percent: 100 },
      ],
    ],
    [
      'running',
      { State: 'Running', Progress: 35 },
      null,
      [
        { kind: 'success', percent: 35 },
        { kind: 'remaining', percent: 65 },
      ],
    ],
    ['done', { State: 'Success', Progress: 100 }, null, [{ kind: 'success', percent: 100 }]],
    ['failed, whatever its progress', { State: 'Failure', Progress: 40 }, null, [{ kind: 'failed', percent: 100 }]],
    ['gone from the host', { State: 'Running', Progress: 40 }, 'Unknown job', [{ kind: 'failed', percent: 100 }]],
  ])('%s', (_name, status, unreadable, parts) => {
    expect(jobBar(status, unreadable)).toEqual(parts)
  })
})
