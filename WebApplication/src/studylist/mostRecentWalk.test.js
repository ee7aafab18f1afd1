import { describe, expect, it, vi } from 'vitest'
import { createMostRecentWalk } from './mostRecentWalk.js'

// A change log of `count` studies, study-N received as change N (so the newest is the last); each
// study is also logged as stable later, and some changes are of other kinds.
// `later`: changes logged after those, e.g. deletions.
function scriptedArchive(count, { labels = {}, unreadable = [], later = [] } = {}) {
  const changes = []
  for (let n = 1; n <= count; n++) {
    changes.push({ ChangeType: 'NewInstance', ID: `instance-${n}` })
    changes.push({ ChangeType: 'NewStudy', ID: `study-${n}` })
  }
  for (let n = 1; n <= count; n += 2) {
    changes.push({ ChangeType: 'StableStudy', ID: `study-${n}` })
  }
  changes.push(...later)
  const seq = changes.map((change, index) => ({ ...change, Seq: index + 1 }))
  const calls = []
  const client = {
    getLastChangeId: async () => seq.length,
    getChanges: async (since, limit) => {
      calls.push(['getChanges', since, limit])
      return seq.filter((change) => change.Seq > since && change.Seq <= since + limit)
    },
    getStudy: async (id) => {
      calls.push(['getStudy', id])
      if (unreadable.includes(id)) {
        throw new Error('403')
      }
      return { ID: id, Labels: labels[id] ?? [] }
    },
  }
  return { client, calls, lastChange: seq.length }
}

function walkOver(archive, { maxStudies = 100, countStudies = 1e9, labelsFilter = [] } = {}) {
  const listed = []
  const status = { loading: false, displaying: false, failure: null }
  const walk = createMostRecentWalk({
    client: archive.client,
    list: { clear: () => listed.splice(0), add: (study) => listed.push(study.ID) },
    settings: () => ({ maxStudies, countStudies, labelsFilter }),
    status,
    nextTick: (next) => next(),
  })
  return { walk, listed, status }
}

describe('most-recent walk', () => {
  it('lists the studies newest first, each once, and ends displaying', async () => {
    const archive = scriptedArchive(4)
    const { walk, listed, status } = walkOver(archive, { countStudies: 4 })
    await walk.start()
    expect(listed).toEqual(['study-3', 'study-1', 'study-4', 'study-2'])
    expect(status).toEqual({ loading: false, displaying: true, failure: null })
  })

  it('stops at the cap, counting studies that the label filter kept out', async () => {
    const archive = scriptedArchive(10, { labels: { 'study-9': ['teaching'], 'study-6': ['review', 'urgent'] } })
    const { walk, listed } = walkOver(archive, { maxStudies: 4, labelsFilter: ['urgent', 'teaching'] })
    await walk.start()
    // newest changes: stable 9, 7, 5, 3, 1 then new 10, ... : four studies seen (9, 7, 5, 3), one kept
    expect(listed).toEqual(['study-9'])
    expect(archive.calls.filter(([name]) => name === 'getStudy')).toHaveLength(4)
  })

  it('a study carrying any one label of the filter passes', async () => {
    const archive = scriptedArchive(4, { labels: { 'study-2': ['review', 'urgent'], 'study-4': ['other'] } })
    const { walk, listed } = walkOver(archive, { labelsFilter: ['urgent', 'teaching'], countStudies: 4 })
    await walk.start()
    expect(listed).toEqual(['study-2'])
  })

  it('skips a study it may not read, with a warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const archive = scriptedArchive(3, { unreadable: ['study-2'] })
    const { walk, listed } = walkOver(archive, { countStudies: 3 })
    await walk.start()
    expect(listed).toEqual(['study-3', 'study-1'])
    expect(warn).toHaveBeenCalledWith('Unable to load study - not authorized ?')
    warn.mockRestore()
  })

  it('asks for no study the log says was deleted, but lists one received again after its deletion', async () => {
    const deleted = (id, type = 'Study') => ({ ChangeType: 'Deleted', ResourceType: type, ID: id })
    const archive = scriptedArchive(4, {
      later: [deleted('study-2'), deleted('study-3'), deleted('study-4', 'Series'), { ChangeType: 'NewStudy', ID: 'study-3' }],
    })
    const { walk, listed } = walkOver(archive, { countStudies: 3 })
    await walk.start()
    // study-1's StableStudy change is newer than study-4's NewStudy
    expect(listed).toEqual(['study-3', 'study-1', 'study-4'])
    expect(archive.calls.filter(([call]) => call === 'getStudy').map(([, id]) => id)).not.toContain('study-2')
  })

  it.each([
    ['the host stopped', Object.assign(new Error('Network Error'), { code: 'ERR_NETWORK' }), { status: null, message: null }],
    ['a 500', Object.assign(new Error('failed'), { response: { status: 500, data: '' } }), { status: 500, message: null }],
  ])('a change log that cannot be read (%s) ends the walk with its failure', async (_, rejection, failure) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const archive = scriptedArchive(3)
    archive.client.getChanges = async () => {
      throw rejection
    }
    const { walk, status } = walkOver(archive)
    await walk.start()
    expect(status).toEqual({ loading: false, displaying: false, failure })
    await walk.start()
    expect(status.failure).toEqual(failure)
    walk.stop()
    expect(status.failure).toBeNull()
  })

  it('walks back block by block until every study of the archive was seen', async () => {
    const archive = scriptedArchive(1200) // 3000 changes
    const { walk, listed } = walkOver(archive, { maxStudies: 5000, countStudies: 1200 })
    await walk.start()
    expect(archive.calls.filter(([name]) => name === 'getChanges')).toEqual([
      ['getChanges', 2000, 1000],
      ['getChanges', 1000, 1000],
      ['getChanges', 0, 1000],
    ])
    expect(listed).toHaveLength(1200)
    expect(new Set(listed).size).toBe(1200)
  })

  it("does not walk further back once the host's count of studies was seen", async () => {
    const archive = scriptedArchive(1200)
    const { walk } = walkOver(archive, { maxStudies: 5000, countStudies: 600 })
    await walk.start()
    // the newest block holds the stable changes of 600 studies
    expect(archive.calls.filter(([name]) => name === 'getChanges')).toEqual([['getChanges', 2000, 1000]])
  })

  it('stops on a new search: the stopped walk adds nothing more, even when its request answers late', async () => {
    const archive = scriptedArchive(5)
    let releaseStudy
    const slowClient = {
      ...archive.client,
      getStudy: (id) =>
        new Promise((resolve) => {
          releaseStudy = () => resolve({ ID: id, Labels: [] })
        }),
    }
    const { walk, listed, status } = walkOver({ ...archive, client: slowClient })
    const running = walk.start()
    await vi.waitFor(() => expect(releaseStudy).toBeDefined())
    walk.stop()
    releaseStudy()
    await running
    expect(listed).toEqual([])
    expect(status).toEqual({ loading: false, displaying: false, failure: null })
    expect(walk.isRunning()).toBe(false)
  })

  it('a second walk replaces the first, which ends without adding', async () => {
    const archive = scriptedArchive(3)
    const held = []
    let answerAtOnce = false
    const client = {
      ...archive.client,
      getStudy: (id) =>
        answerAtOnce ? Promise.resolve({ ID: id, Labels: [] }) : new Promise((resolve) => held.push(() => resolve({ ID: id, Labels: [] }))),
    }
    const { walk, listed, status } = walkOver({ ...archive, client }, { countStudies: 3 })
    const first = walk.start()
    await vi.waitFor(() => expect(held).toHaveLength(3))
    const second = walk.start()
    await vi.waitFor(() => expect(held).toHaveLength(6))
    held.slice(0, 3).forEach((answer) => answer())
    await first
    expect(listed).toEqual([])
    answerAtOnce = true
    held.slice(3).forEach((answer) => answer())
    await second
    expect(listed).toEqual(['study-3', 'study-1', 'study-2'])
    expect(status.displaying).toBe(true)
  })
})

// The archive's studies answered only when the test says so, with a record of how many
// requests were in flight at once.
function heldReads(archive) {
  const held = []
  const requested = []
  let inFlight = 0
  let mostInFlight = 0
  const client = {
    ...archive.client,
    getStudy: (id) => {
      requested.push(id)
      inFlight++
      mostInFlight = Math.max(mostInFlight, inFlight)
      return new Promise((resolve, reject) => {
        held.push({
          id,
          answer: () => {
            inFlight--
            archive.client.getStudy(id).then(resolve, reject)
          },
        })
      })
    },
  }
  return { client, held, requested, mostInFlight: () => mostInFlight }
}

// Answers the held requests in a shuffled order (a fixed seed, so a failure repeats) until the walk ends.
async function answerShuffled(reads, running, seed) {
  let state = seed
  const random = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648
  let ended = false
  running.then(() => (ended = true))
  while (!ended) {
    await new Promise((resolve) => setTimeout(resolve, 0))
    if (reads.held.length === 0) continue
    const [read] = reads.held.splice(Math.floor(random() * reads.held.length), 1)
    read.answer()
  }
}

describe('most-recent walk with its studies read in parallel', () => {
  it.each([
    ['every study', 30, { countStudies: 30 }, 1],
    ['up to the cap', 30, { maxStudies: 7 }, 2],
    ['over two blocks', 700, { maxStudies: 5000, countStudies: 700 }, 3],
  ])('answers arriving out of order still list %s in the log order', async (_, count, options, seed) => {
    const inOrder = walkOver(scriptedArchive(count), options)
    await inOrder.walk.start()

    const archive = scriptedArchive(count, { unreadable: ['study-6'] })
    const reads = heldReads(archive)
    const { walk, listed, status } = walkOver({ ...archive, client: reads.client }, options)
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const running = walk.start()
    await answerShuffled(reads, running, seed)
    await running
    expect(listed).toEqual(inOrder.listed.filter((id) => id !== 'study-6'))
    expect(reads.requested).toEqual(inOrder.listed)
    expect(status).toEqual({ loading: false, displaying: true, failure: null })
    expect(reads.mostInFlight()).toBe(6)
  })

  it('matches any one label of the filter, whatever order the answers come in', async () => {
    const labels = { 'study-2': ['review', 'urgent'], 'study-4': ['other'], 'study-7': ['teaching'], 'study-9': ['urgent'] }
    const archive = scriptedArchive(10, { labels })
    const reads = heldReads(archive)
    const { walk, listed } = walkOver({ ...archive, client: reads.client }, { labelsFilter: ['urgent', 'teaching'], countStudies: 10 })
    const running = walk.start()
    await answerShuffled(reads, running, 4)
    await running
    // stable changes (odd studies) are the newest, then the new studies from the newest
    expect(listed).toEqual(['study-9', 'study-7', 'study-2'])
  })

  it('adds nothing and asks for nothing more once stopped with requests in flight', async () => {
    const archive = scriptedArchive(20)
    const reads = heldReads(archive)
    const { walk, listed, status } = walkOver({ ...archive, client: reads.client }, { countStudies: 20 })
    const running = walk.start()
    await vi.waitFor(() => expect(reads.held).toHaveLength(6))
    // the newest study's answer is held, so the two behind it cannot be added yet
    reads.held.splice(1, 2).forEach((read) => read.answer())
    await vi.waitFor(() => expect(reads.requested).toHaveLength(8))
    expect(listed).toEqual([])
    walk.stop()
    // the stopped walk ends without waiting for the answers still in flight
    await running
    reads.held.splice(0).forEach((read) => read.answer())
    await new Promise((resolve) => setTimeout(resolve, 10))
    expect(listed).toEqual([])
    expect(reads.requested).toHaveLength(8)
    expect(status).toEqual({ loading: false, displaying: false, failure: null })
  })
})
