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
    await vi.waitFor(() => expect(held).toHaveLength(1))
    const second = walk.start()
    await vi.waitFor(() => expect(held).toHaveLength(2))
    held[0]()
    await first
    expect(listed).toEqual([])
    answerAtOnce = true
    held[1]()
    await second
    expect(listed).toEqual(['study-3', 'study-1', 'study-2'])
    expect(status.displaying).toBe(true)
  })
})
