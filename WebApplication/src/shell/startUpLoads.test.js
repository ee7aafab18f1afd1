import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppStore } from '../store/index.js'
import { startRecordingServer } from '../api/testing/recordingServer.js'
import { beginStartUpLoads } from './startUpLoads.js'

// The start-up's requests against the recording server, which holds each answer until the test
// lets it go: the promise must settle when the configuration is stored, not before and not only
// once everything else has answered.
let server
beforeAll(async () => {
  server = await startRecordingServer()
  globalThis.jsdom.reconfigure({ url: `${server.origin}/ui/app/` })
})
afterAll(() => server.close())

let held
beforeEach(() => {
  server.reset()
  document.head.innerHTML = ''
  held = {}
  server.answerWith(
    ({ path }) =>
      new Promise((answer) => {
        held[path] = answer
      }),
  )
  vi.spyOn(console, 'error').mockImplementation(() => {})
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

const configuration = { json: { Plugins: {}, UiOptions: {}, Tokens: {}, HasCustomLogo: false } }
const untilAsked = (path) => vi.waitFor(() => expect(held[path]).toBeTypeOf('function'), { timeout: 5000, interval: 5 })
const settledYet = (promise) => Promise.race([promise.then(() => true), new Promise((wake) => setTimeout(wake, 50, false))])

describe('the start-up loads', () => {
  it('link the custom style sheet and settle once the configuration is stored, before the system record', async () => {
    const store = createAppStore()
    const settled = beginStartUpLoads(store, document)
    expect([...document.querySelectorAll('link')].map((link) => link.getAttribute('href'))).toEqual(['customizable/custom.css'])
    await untilAsked('/ui/api/configuration')
    await untilAsked('/system')
    expect(await settledYet(settled)).toBe(false)

    held['/ui/api/configuration'](configuration)
    await settled
    expect(store.state.configuration.lmaConfigurationLoaded).toBe(true)
    expect(store.state.configuration.loaded).toBe(false)

    held['/system']({ json: { Name: 'Archive' } })
    await untilAsked('/statistics')
    held['/statistics']({ json: { CountStudies: 3 } })
    await untilAsked('/tools/labels')
    held['/tools/labels']({ json: ['teaching'] })
    await vi.waitFor(() => expect(store.state.labels.allLabels).toEqual(['teaching']), { timeout: 5000 })
    expect(store.state.studies.statistics.CountStudies).toBe(3)
  })

  it('settle when the configuration fails, which they report', async () => {
    const store = createAppStore()
    const settled = beginStartUpLoads(store, document)
    await untilAsked('/ui/api/configuration')
    held['/ui/api/configuration']({ status: 500, json: { Message: 'broken' } })
    await settled
    expect(store.state.configuration.lmaConfigurationLoaded).toBe(false)
    await vi.waitFor(() => expect(console.error).toHaveBeenCalledWith('Start-up load failed:', expect.any(String)), { timeout: 5000 })
  })
})
