import { flushPromises, mount } from '@vue/test-utils'
import mitt from 'mitt'
import { defineComponent, h } from 'vue'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { createAppRouter } from '../shell/router.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import { RESOURCE_BUTTON_GROUP } from './actionComponents.js'
import StudyDetails from './StudyDetails.vue'

const page = pageWithServer()
afterEach(() => vi.restoreAllMocks())

// Stands in for the actions' button group: its delete button reports a deletion that succeeded.
const FakeButtonGroup = defineComponent({
  props: { resourceId: { type: String, default: '' }, level: { type: String, default: '' } },
  emits: ['deletedResource'],
  setup:
    (props, { emit }) =>
    () =>
      h('button', { class: 'fake-delete', 'data-level': props.level, 'data-id': props.resourceId, onClick: () => emit('deletedResource') }),
})

const instance = (id, index) => ({
  ID: id,
  IndexInSeries: index,
  MainDicomTags: { SOPInstanceUID: `uid-${id}`, InstanceNumber: String(index) },
})

// A host holding study "st1" of patient P1: `series` maps each series id to its instance ids;
// `patientStudies` is how many local studies the patient has.
function host({ series, patientStudies = 1 }) {
  page.server.answerWith((request) => {
    if (request.path === '/tools/find') return { json: Array.from({ length: patientStudies }, (_, i) => `study-${i}`) }
    if (request.path === '/studies/st1/series') {
      return {
        json: Object.entries(series).map(([id, instances], i) => ({
          ID: id,
          MainDicomTags: { SeriesNumber: String(i + 1), SeriesDescription: `series ${id}` },
          Instances: instances,
        })),
      }
    }
    const instances = /^\/series\/(\w+)\/instances$/.exec(request.path)
    if (instances) return { json: series[instances[1]].map((id, i) => instance(id, i + 1)) }
    return { json: {} }
  })
}

async function showDetails({ expand, uiOptions = {} } = {}) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', {
    StudyMainTags: ['StudyDate', 'StudyDescription'],
    PatientMainTags: ['PatientID'],
    ShowSamePatientStudiesFilter: ['PatientID'],
    ...uiOptions,
  })
  const router = createAppRouter('/ui/app/')
  await router.push({ path: '/', query: expand ? { expand } : {} })
  const messageBus = mitt()
  const busEvents = []
  messageBus.on('*', (type) => busEvents.push(type))
  const wrapper = mount(StudyDetails, {
    props: {
      studyId: 'st1',
      studyMainDicomTags: { StudyInstanceUID: '1.2.3', StudyDate: '20240131' },
      patientMainDicomTags: { PatientID: 'P1' },
      labels: ['urgent'],
    },
    global: { plugins: [router, store, createCatalogue()], provide: { messageBus, [RESOURCE_BUTTON_GROUP]: FakeButtonGroup } },
  })
  await settled(wrapper)
  return { wrapper, busEvents }
}

// Every list and detail shown has its answer (they mark themselves busy until then); a loaded
// machine may take more than the usual second to get there.
async function settled(wrapper) {
  await vi.waitFor(
    () => {
      expect(wrapper.find('.series-table').exists()).toBe(true)
      expect(wrapper.find('[aria-busy="true"]').exists()).toBe(false)
    },
    { timeout: 10000 },
  )
  await flushPromises()
}

const rowTexts = (wrapper, selector) => wrapper.findAll(selector).map((row) => row.findAll('td').map((cell) => cell.text()))
const deleteButton = (wrapper, level, id) => wrapper.find(`.fake-delete[data-level="${level}"][data-id="${id}"]`)

describe('deletions in the study details', () => {
  it('reports the study deleted when its last instance of its last series goes', async () => {
    host({ series: { se1: ['i1'] } })
    const { wrapper } = await showDetails({ expand: 'instance' })
    await deleteButton(wrapper, 'instance', 'i1').trigger('click')
    expect(wrapper.emitted('deletedStudy')).toEqual([['st1']])
    expect(wrapper.findAll('.series-row')).toHaveLength(0)
  })

  it('removes one of two series and has the study row read the study again', async () => {
    host({ series: { se1: ['i1'], se2: ['i2'] } })
    const { wrapper, busEvents } = await showDetails({ expand: 'series' })
    await deleteButton(wrapper, 'series', 'se1').trigger('click')
    expect(rowTexts(wrapper, '.series-row').map((cells) => cells[2])).toEqual(['series se2'])
    expect(busEvents).toEqual(['deleted-series-from-study-st1'])
    expect(wrapper.emitted('deletedStudy')).toBeUndefined()
  })

  it('removes one instance of two and counts the instances left', async () => {
    host({ series: { se1: ['i1', 'i2'] } })
    const { wrapper } = await showDetails({ expand: 'instance' })
    expect(rowTexts(wrapper, '.series-row')[0][4]).toBe('2')
    await deleteButton(wrapper, 'instance', 'i1').trigger('click')
    expect(rowTexts(wrapper, '.instance-row').map((cells) => cells[2])).toEqual(['uid-i2'])
    expect(rowTexts(wrapper, '.series-row')[0][4]).toBe('1')
    expect(wrapper.emitted('studyChanged')).toEqual([['st1']])
    expect(wrapper.emitted('deletedStudy')).toBeUndefined()
  })

  it('reports the study deleted when its own button group deletes it', async () => {
    host({ series: { se1: ['i1'] } })
    const { wrapper } = await showDetails()
    await deleteButton(wrapper, 'study', 'st1').trigger('click')
    expect(wrapper.emitted('deletedStudy')).toEqual([['st1']])
  })
})

describe('what the study details show', () => {
  it("counts the patient's studies and links to them with an exact match", async () => {
    host({ series: { se1: ['i1'] }, patientStudies: 3 })
    const { wrapper } = await showDetails()
    const line = wrapper.find('.same-patient-line')
    expect(line.text()).toBe('This patient has 3 studies in total. Show them!')
    expect(decodeURIComponent(line.find('a').attributes('href'))).toBe('#/filtered-studies?PatientID="P1"')
    expect(JSON.parse(page.server.requests.find((request) => request.path === '/tools/find').body).Query).toEqual({ PatientID: 'P1' })
  })

  it('says so when the patient has no other study', async () => {
    host({ series: { se1: ['i1'] }, patientStudies: 1 })
    const { wrapper } = await showDetails()
    expect(wrapper.find('.same-patient-line').text()).toBe('This patient has no other studies.')
    expect(wrapper.find('.same-patient-line a').exists()).toBe(false)
  })

  it('shows the main tags even when empty, dates formatted, and the labels read-only without label editing', async () => {
    host({ series: { se1: ['i1'] } })
    const { wrapper } = await showDetails({ uiOptions: { DateFormat: 'yyyy-MM-dd', EnableEditLabels: false } })
    const tags = wrapper.findAll('.detail-text').map((line) => line.text())
    expect(tags).toEqual(['StudyDate: 2024-01-31', 'StudyDescription:', 'PatientID: P1'])
    expect(wrapper.find('.study-details-labels-title').text()).toBe('Labels')
    expect(wrapper.findAll('.study-details-label').map((badge) => badge.text())).toEqual(['urgent'])
  })

  it('folds no series without "expand" and loads instances only when a series unfolds', async () => {
    host({ series: { se1: ['i1'] } })
    const { wrapper } = await showDetails()
    expect(wrapper.findAll('.series-details')).toHaveLength(0)
    expect(page.server.requests.some((request) => request.path.startsWith('/series/'))).toBe(false)
    await wrapper.find('.series-row').trigger('click')
    await settled(wrapper)
    expect(rowTexts(wrapper, '.instance-row').map((cells) => cells[2])).toEqual(['uid-i1'])
  })
})
