import { describe, expect, test, vi } from 'vitest'
import { readAddress, retrieveAndView } from './retrieveAndView.js'

const UID = '1.2.840.99.1'

// A client that answers from a script and records what the page asked and did. `jobs` is the
// list of job records answered poll after poll; the study appears locally at poll `arrivesAt`.
function scriptedClient({
  local = false,
  remote = [],
  remoteFails = null,
  jobs = [],
  arrivesAt = 1,
  instancesByPoll = [],
  viewerFails = null,
} = {}) {
  let polls = 0
  let retrieving = false
  const client = {
    calls: [],
    sleeps: [],
    navigated: [],
    async findStudy(uid) {
      client.calls.push(['findStudy', uid])
      return local || (retrieving && polls >= arrivesAt) ? { ID: 'study-id' } : undefined
    },
    async remoteDicomFind(level, modality, query) {
      client.calls.push(['remoteDicomFind', level, modality, query])
      if (remoteFails) {
        throw Object.assign(new Error('Request failed with status code 500'), { response: { data: { Message: remoteFails } } })
      }
      return remote
    },
    async retrieve(modality, uid) {
      client.calls.push(['retrieve', modality, uid])
      retrieving = true
      return 'job-1'
    },
    async getJobStatus(id) {
      client.calls.push(['getJobStatus', id])
      return jobs[Math.min(polls++, jobs.length - 1)]
    },
    async getStudyInstances(id) {
      client.calls.push(['getStudyInstances', id])
      return new Array(instancesByPoll[polls - 1] ?? 0).fill({})
    },
    async viewerAddress(viewer, { uid, id }) {
      if (viewerFails) {
        throw new Error(viewerFails)
      }
      const known = { 'tiber-app': `tiber?study=${uid}`, 'ravelo-app': `ravelo?study=${id}`, 'ohif-viewer': `ohif?${uid}` }
      return known[viewer] ?? null
    },
    navigate: (address) => client.navigated.push(address),
    sleep: async (ms) => client.sleeps.push(ms),
  }
  return client
}

async function run(address, client) {
  const shown = []
  vi.spyOn(console, 'error').mockImplementation(() => {})
  await retrieveAndView({ studyUid: UID, modality: 'remote', viewer: 'tiber-app', ...address }, client, (update) => shown.push(update))
  return shown
}

const running = (progress) => ({ State: 'Running', Progress: progress })

describe('retrieve and view', () => {
  test('a study stored locally opens the viewer at once, without asking the modality', async () => {
    const client = scriptedClient({ local: true })
    const shown = await run({ viewer: 'ravelo-app' }, client)
    expect(shown).toEqual([{ state: 'finding-locally' }])
    expect(client.navigated).toEqual(['ravelo?study=study-id'])
    expect(client.calls.map(([name]) => name)).toEqual(['findStudy'])
  })

  test('a study found remotely is retrieved, counted as it arrives, and viewed once the job succeeds', async () => {
    const client = scriptedClient({
      remote: [{ StudyInstanceUID: UID }],
      jobs: [running(10), running(40), running(70), running(90), { State: 'Success', Progress: 100 }],
      arrivesAt: 2,
      instancesByPoll: [0, 0, 3, 7],
    })
    const shown = await run({ viewer: 'ravelo-app' }, client)
    expect(shown.map((update) => update.state)).toEqual([
      'finding-locally',
      'finding-remotely',
      'retrieving',
      'retrieving',
      'retrieving',
      'retrieving',
    ])
    expect(shown.filter((update) => update.state === 'retrieving').map((update) => update.retrievedCount)).toEqual([0, 0, 3, 7])
    expect(client.calls).toContainEqual(['remoteDicomFind', 'Study', 'remote', { StudyInstanceUID: UID }])
    expect(client.calls).toContainEqual(['retrieve', 'remote', UID])
    // no count before the study exists locally: the first polls look it up again
    expect(client.calls.filter(([name]) => name === 'getStudyInstances')).toHaveLength(3)
    // 200 ms, then 200 ms longer each time
    expect(client.sleeps).toEqual([200, 400, 600, 800, 1000])
    expect(client.navigated).toEqual(['ravelo?study=study-id'])
  })

  test('the polling interval stops growing at 2000 ms', async () => {
    const jobs = [...new Array(12).fill(running(50)), { State: 'Success' }]
    const client = scriptedClient({ remote: [{}], jobs, arrivesAt: 0 })
    await run({}, client)
    expect(client.sleeps.slice(-4)).toEqual([2000, 2000, 2000, 2000])
    expect(Math.max(...client.sleeps)).toBe(2000)
  })

  test('a job that succeeds before the study was seen still gives the viewer its identifier', async () => {
    const client = scriptedClient({ remote: [{}], jobs: [{ State: 'Success' }], arrivesAt: 1 })
    await run({ viewer: 'ravelo-app' }, client)
    expect(client.navigated).toEqual(['ravelo?study=study-id'])
  })

  test.each([
    ['the modality has no such study', { remote: [] }, { viewer: 'tiber-app' }, 'not-found', null],
    ['the address names no study', {}, { studyUid: null }, 'not-found', null],
    ['the study is not local and the address names no modality', {}, { modality: null }, 'not-found', null],
    [
      'the remote query fails',
      { remoteFails: 'The modality "remote" did not answer' },
      {},
      'error',
      'The modality "remote" did not answer',
    ],
    [
      'the retrieval job fails',
      { remote: [{}], jobs: [running(10), { State: 'Failure', ErrorDescription: 'C-MOVE refused' }] },
      {},
      'error',
      'C-MOVE refused',
    ],
    ['the viewer is not one we know', { local: true }, { viewer: 'paint' }, 'error', 'unsupported viewer: paint'],
    [
      "the viewer's address cannot be had (the options did not load)",
      { local: true, viewerFails: 'Request failed with status code 500' },
      { viewer: 'ohif-viewer' },
      'error',
      'Request failed with status code 500',
    ],
  ])('%s: the page stops and opens nothing', async (_name, script, address, state, reason) => {
    const client = scriptedClient(script)
    const shown = await run(address, client)
    expect(shown.at(-1)).toEqual({ state, reason })
    expect(client.navigated).toEqual([])
    if (state === 'not-found' || script.remoteFails) {
      expect(client.calls.map(([name]) => name)).not.toContain('retrieve')
    }
    expect(console.error).toHaveBeenCalled()
  })
})

describe('the page address', () => {
  test.each([
    ['?StudyInstanceUID=1.2&modality=m&viewer=ravelo-app', { studyUid: '1.2', modality: 'm', viewer: 'ravelo-app' }],
    ['?study=1.3', { studyUid: '1.3', modality: null, viewer: 'tiber-app' }],
    ['?StudyInstanceUID=1.4&study=1.5', { studyUid: '1.4', modality: null, viewer: 'tiber-app' }],
    ['', { studyUid: null, modality: null, viewer: 'tiber-app' }],
  ])('%s', (search, expected) => {
    expect(readAddress(new URLSearchParams(search))).toEqual(expected)
  })
})
