import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { createAppStore } from './index.js'
import { formatPatientName } from '../api/index.js'
import { setPatientNameFormatting } from '../helpers/index.js'
import { startRecordingServer } from '../api/testing/recordingServer.js'

// The client's recording server on 127.0.0.1 answers the start-up requests the way the host and
// the extension would, from a table each test fills; the page is placed under its /ui/app/.
let server

beforeAll(async () => {
  server = await startRecordingServer()
  globalThis.jsdom.reconfigure({ url: `${server.origin}/ui/app/` })
})
afterAll(() => server.close())

beforeEach(() => {
  server.reset()
  document.title = '...'
  setPatientNameFormatting('([^\\^]+)\\^?([^\\^]+)?', null)
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})

const system = { Name: 'Archive', Version: 'mainline' }

function configurationAnswer(members = {}) {
  return { Plugins: {}, UiOptions: {}, Tokens: { RequiredForLinks: false }, HasCustomLogo: false, Keycloak: null, ...members }
}

async function load(hostAnswers) {
  server.answerWith(({ path }) => {
    const answer = hostAnswers[path]
    if (answer === undefined) {
      return { status: 404, json: { Message: 'Unknown resource' } }
    }
    return answer.status ? { status: answer.status } : { json: answer }
  })
  const store = createAppStore()
  let failure = null
  await store.dispatch('configuration/load').catch((error) => {
    failure = error
  })
  return { ...store.state.configuration, failure }
}

describe('loading the configuration at start-up', () => {
  it('reads the options, tokens, profile and title, then the lists the options ask for', async () => {
    const state = await load({
      '/ui/api/configuration': configurationAnswer({
        UiOptions: { EnableSendTo: true, StudyListColumns: ['modalities'] },
        Profile: { name: 'Dr. Who', permissions: ['all'] },
        CustomTitle: 'Radiology',
        HasCustomLogo: true,
        CustomLogoUrl: 'https://example.invalid/logo.png',
      }),
      '/peers': ['peer-1'],
      '/modalities': ['PACS', 'CT'],
      '/system': system,
    })
    expect(state.loaded).toBe(true)
    expect(state.morvanePeers).toEqual(['peer-1'])
    expect(state.targetDicomModalities).toEqual(['PACS', 'CT'])
    expect(state.queryableDicomModalities).toEqual(['PACS', 'CT'])
    expect(state.userProfile.name).toBe('Dr. Who')
    expect(state.requestedTagsForStudyList).toEqual(['ModalitiesInStudy'])
    expect([state.hasCustomLogo, state.customLogoUrl]).toEqual([true, 'https://example.invalid/logo.png'])
    expect(state.system).toEqual(system)
    expect(document.title).toBe('Radiology')
  })

  it('asks for no peer nor modality when neither sending nor modalities are enabled, and titles the page "Lumora"', async () => {
    const state = await load({ '/ui/api/configuration': configurationAnswer(), '/system': system })
    expect(server.requests.map(({ path }) => path).sort()).toEqual(['/system', '/ui/api/configuration'])
    expect(state.loaded).toBe(true)
    expect(document.title).toBe('Lumora')
  })

  it('leaves lists the user may not read empty, with a warning, and goes on', async () => {
    const state = await load({
      '/ui/api/configuration': configurationAnswer({
        UiOptions: { EnableSendTo: true },
        Plugins: { 'dicom-web': { Enabled: true } },
      }),
      '/peers': { status: 403 },
      '/modalities': { status: 403 },
      '/dicom-web/servers': { status: 403 },
      '/system': system,
    })
    expect(state.loaded).toBe(true)
    expect([state.morvanePeers, state.targetDicomModalities, state.queryableDicomWebServers]).toEqual([[], [], []])
    expect(console.warn.mock.calls.map(([message]) => message)).toEqual([
      'can not get DicomWEB servers - not authorized ?',
      'can not get Morvane peers - not authorized ?',
      'can not get DICOM modalities - not authorized ?',
    ])
  })

  it('asks for the system record beside the configuration, then the peers and the modalities, and still stores each', async () => {
    const together = ['/peers', '/modalities', '/system']
    let allAsked
    const asked = new Promise((resolve) => {
      allAsked = resolve
    })
    let answeredTogether = true
    let systemAskedFirst = false
    const answers = { '/peers': ['peer-1'], '/modalities': ['PACS'], '/system': system }
    server.answerWith(async ({ path }) => {
      if (path === '/ui/api/configuration') {
        // the configuration answers once the system record was asked for, or after a while
        systemAskedFirst = await vi
          .waitFor(
            () => {
              if (!server.requests.some((request) => request.path === '/system')) throw new Error('not yet')
              return true
            },
            { timeout: 1000, interval: 5 },
          )
          .catch(() => false)
        return { json: configurationAnswer({ UiOptions: { EnableSendTo: true } }) }
      }
      if (together.every((expected) => server.requests.some((request) => request.path === expected))) {
        allAsked()
      }
      // each answer waits, for a while, until the three were asked
      answeredTogether &&= await Promise.race([asked.then(() => true), new Promise((wake) => setTimeout(wake, 1000, false))])
      return { json: answers[path] }
    })
    const store = createAppStore()
    await store.dispatch('configuration/load')
    expect(answeredTogether).toBe(true)
    expect(systemAskedFirst).toBe(true)
    const state = store.state.configuration
    expect([state.morvanePeers, state.targetDicomModalities, state.system, state.loaded]).toEqual([['peer-1'], ['PACS'], system, true])
  })

  it("says the configuration answer is there before the host's lists and system record answer, and stores everything in order", async () => {
    let release
    const released = new Promise((resolve) => {
      release = resolve
    })
    const heldBack = { '/peers': ['peer-1'], '/modalities': ['PACS'], '/system': system }
    const answered = []
    server.answerWith(async ({ path }) => {
      if (path === '/ui/api/configuration') {
        return { json: configurationAnswer({ UiOptions: { EnableSendTo: true, StudyListColumns: ['modalities'] } }) }
      }
      await released
      answered.push(path)
      return { json: heldBack[path] }
    })
    const store = createAppStore()
    const writes = []
    store.subscribe(({ type }) => writes.push(type.replace('configuration/', '')))
    const loading = store.dispatch('configuration/load')

    await vi.waitFor(
      () => {
        if (!store.state.configuration.lmaConfigurationLoaded) throw new Error('the configuration answer is not stored yet')
      },
      { timeout: 5000, interval: 5 },
    )
    // the options the first search needs are stored while the three requests still wait
    const state = store.state.configuration
    expect(state.requestedTagsForStudyList).toEqual(['ModalitiesInStudy'])
    await vi.waitFor(() =>
      expect(server.requests.map(({ path }) => path).sort()).toEqual(['/modalities', '/peers', '/system', '/ui/api/configuration']),
    )
    expect([answered, state.morvanePeers, state.system, state.loaded]).toEqual([[], [], {}, false])

    release()
    await loading
    expect(writes).toEqual([
      'setUiOptions',
      'setTokens',
      'setCustomLogo',
      'setLmaConfigurationLoaded',
      'setMorvanePeers',
      'setDicomModalities',
      'setSystem',
      'setLoaded',
    ])
    expect([state.morvanePeers, state.targetDicomModalities, state.system, state.loaded]).toEqual([['peer-1'], ['PACS'], system, true])
  })

  it('stays not loaded when the system record cannot be had, the configuration answer being there all the same', async () => {
    const state = await load({ '/ui/api/configuration': configurationAnswer(), '/system': { status: 500 } })
    expect(state.loaded).toBe(false)
    expect(state.lmaConfigurationLoaded).toBe(true)
    expect(state.failure?.response?.status).toBe(500)
  })

  it("records every sibling, the DICOMweb servers whatever the sending option says, and the viewer's data source", async () => {
    const state = await load({
      '/ui/api/configuration': configurationAnswer({
        UiOptions: { EnableSendTo: false },
        Plugins: {
          'dicom-web': { Enabled: true, Version: '1.0' },
          ohif: { Enabled: true, DataSource: 'dicom-json' },
        },
      }),
      '/dicom-web/servers': ['remote-web'],
      '/system': system,
    })
    expect(Object.keys(state.installedPlugins)).toEqual(['dicom-web', 'ohif'])
    expect(state.queryableDicomWebServers).toEqual(['remote-web'])
    expect(state.targetDicomWebServers).toEqual(['remote-web'])
    expect(state.ohifDataSource).toBe('dicom-json')
  })

  it('hands the patient-name expressions to the name formatting only when both are configured', async () => {
    await load({
      '/ui/api/configuration': configurationAnswer({ UiOptions: { PatientNameFormatting: '$2 $1' } }),
      '/system': system,
    })
    expect(formatPatientName('DOE^JOHN')).toBe('DOE^JOHN')
    await load({
      '/ui/api/configuration': configurationAnswer({
        UiOptions: { PatientNameCapture: '([^\\^]+)\\^?([^\\^]+)?', PatientNameFormatting: '$2 $1' },
      }),
      '/system': system,
    })
    expect(formatPatientName('DOE^JOHN')).toBe('JOHN DOE')
  })
})
