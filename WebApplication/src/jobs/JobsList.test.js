import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import JobsList from './JobsList.vue'

// "My jobs" over the real store and client; the server tells each job's state by its id.
const page = pageWithServer()
const STATES = {
  done: { State: 'Success', Progress: 100 },
  broken: { State: 'Failure', Progress: 20, ErrorDescription: 'C-STORE refused' },
}

let wrapper
afterEach(() => {
  wrapper?.unmount()
  vi.restoreAllMocks()
})

async function showJobs(maxHistory, jobIds) {
  page.server.answerWith((request) => {
    const id = request.path.split('/').pop()
    return { json: STATES[id] ?? { State: 'Running', Progress: 30 } }
  })
  const store = createAppStore()
  store.commit('configuration/setUiOptions', { MaxMyJobsHistorySize: maxHistory })
  for (const id of jobIds) {
    await store.dispatch('jobs/addJob', { jobId: id, name: `Job ${id}` })
  }
  wrapper = mount(JobsList, { global: { plugins: [store, createCatalogue()] } })
  return store
}

const cards = () => wrapper.findAll('.job-item')
const states = () => cards().map((card) => [card.find('.job-item-name').text(), card.attributes('data-state')])

describe('my jobs', () => {
  it('shows each job with its state, oldest first, and a sixth job pushes the oldest card out', async () => {
    const store = await showJobs(5, ['j1', 'done', 'broken'])
    await vi.waitFor(() =>
      expect(states()).toEqual([
        ['Job j1', 'Running'],
        ['Job done', 'Success'],
        ['Job broken', 'Failure'],
      ]),
    )
    expect(cards()[0].find('[data-part="success"]').attributes('aria-valuenow')).toBe('30')
    expect(cards()[2].find('.job-item-reason').text()).toBe('C-STORE refused')
    for (const id of ['j4', 'j5', 'j6']) {
      await store.dispatch('jobs/addJob', { jobId: id, name: `Job ${id}` })
    }
    await vi.waitFor(() => expect(states().map(([name]) => name)).toEqual(['Job done', 'Job broken', 'Job j4', 'Job j5', 'Job j6']))
  })

  it('closing a card forgets the job', async () => {
    const store = await showJobs(0, ['j1', 'j2'])
    await vi.waitFor(() => expect(cards()).toHaveLength(2))
    await cards()[0].find('button.job-item-close').trigger('click')
    expect(store.state.jobs.jobsIds).toEqual(['j2'])
    expect(states().map(([name]) => name)).toEqual(['Job j2'])
  })
})
