import { describe, expect, it } from 'vitest'
import { createAppStore } from './index.js'

async function startJobs(maxHistory, count) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', { MaxMyJobsHistorySize: maxHistory })
  for (let i = 1; i <= count; i++) {
    await store.dispatch('jobs/addJob', { jobId: `job-${i}`, name: `Job ${i}` })
  }
  return store
}

describe('my jobs', () => {
  it.each([
    { maxHistory: 5, count: 6, kept: ['job-2', 'job-3', 'job-4', 'job-5', 'job-6'] },
    { maxHistory: 0, count: 7, kept: ['job-1', 'job-2', 'job-3', 'job-4', 'job-5', 'job-6', 'job-7'] },
    { maxHistory: 2, count: 2, kept: ['job-1', 'job-2'] },
  ])('with a history of $maxHistory, $count jobs keep $kept', async ({ maxHistory, count, kept }) => {
    const { state } = await startJobs(maxHistory, count)
    expect(state.jobs.jobsIds).toEqual(kept)
    expect(Object.keys(state.jobs.jobs).sort()).toEqual([...kept].sort())
    expect(state.jobs.jobs[kept[0]]).toEqual({ id: kept[0], name: `Job ${kept[0].slice(4)}`, isRunning: true, status: null })
  })

  it('forgets a closed job', async () => {
    const store = await startJobs(5, 3)
    await store.dispatch('jobs/removeJob', { jobId: 'job-2' })
    expect(store.state.jobs.jobsIds).toEqual(['job-1', 'job-3'])
    expect(store.state.jobs.jobs['job-2']).toBeUndefined()
  })
})
