import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import LabelsEditor from './LabelsEditor.vue'

const page = pageWithServer()
let wrapper
afterEach(() => {
  wrapper?.unmount()
  vi.restoreAllMocks()
})

function showEditor({ labels = [], studyId = null, availableLabels = [], allLabels = ['archived', 'urgent', 'teaching'] } = {}) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', { AvailableLabels: availableLabels })
  store.commit('labels/setLabels', allLabels)
  wrapper = mount(LabelsEditor, {
    props: { id: 'labels-st1', labels, studyId },
    attachTo: document.body,
    global: { plugins: [store, createCatalogue()] },
  })
  return wrapper
}

const input = () => wrapper.find('input.labels-editor-text')
const chips = () => wrapper.findAll('.labels-editor-label').map((chip) => chip.text())
const proposals = () => wrapper.findAll('datalist option').map((option) => option.attributes('value'))
const lastUpdate = () => wrapper.emitted('labelsUpdated')?.at(-1)?.[0]

async function type(text) {
  await input().setValue(text)
  await input().trigger('keydown', { key: 'Enter' })
}

describe('the labels editor', () => {
  it('adds a typed label, removes one and clears them all, handing the choice to its parent', async () => {
    showEditor({ labels: ['archived'] })
    await type('urgent')
    expect(chips()).toEqual(['archived', 'urgent'])
    expect(lastUpdate()).toEqual(['archived', 'urgent'])
    expect(input().element.value).toBe('')

    await wrapper.find('button[aria-label="Remove archived"]').trigger('click')
    expect(lastUpdate()).toEqual(['urgent'])

    await type('urgent')
    expect(wrapper.emitted('labelsUpdated')).toHaveLength(2)

    await wrapper.find('.labels-editor-clear').trigger('click')
    expect(lastUpdate()).toEqual([])
    expect(chips()).toEqual([])
    expect(wrapper.find('.labels-editor-clear').exists()).toBe(false)
  })

  it('drops characters outside the label alphabet as they are typed, and says so', async () => {
    showEditor()
    const warning = wrapper.find('.invalid-label-tips')
    expect(warning.element.style.display).toBe('none')
    await type('second opinion! é_1-b')
    expect(chips()).toEqual(['secondopinion_1-b'])
    expect(warning.element.style.display).toBe('block')
  })

  it('proposes every label in use that is not chosen, and lets new ones be created', () => {
    showEditor({ labels: ['urgent'] })
    expect(proposals()).toEqual(['archived', 'teaching'])
    expect(input().attributes('placeholder')).toBe('Labels to add, press Enter to create or add a new one')
  })

  it('with configured labels proposes exactly those and refuses any other', async () => {
    showEditor({ availableLabels: ['a', 'b'] })
    expect(proposals()).toEqual(['a', 'b'])
    expect(input().attributes('placeholder')).toBe('Labels to add')
    await type('urgent')
    expect(chips()).toEqual([])
    expect(wrapper.emitted('labelsUpdated')).toBeUndefined()
    await type('b')
    expect(chips()).toEqual(['b'])
    expect(proposals()).toEqual(['a'])
  })

  it('with a study writes each change to the host: the missing labels added, the dropped ones removed', async () => {
    let onHost = ['archived']
    page.server.answerWith((request) => {
      const label = /^\/studies\/st1\/labels\/(\w+)$/.exec(request.path)?.[1]
      if (request.method === 'PUT') onHost = [...onHost, label]
      if (request.method === 'DELETE') onHost = onHost.filter((found) => found !== label)
      return { json: request.method === 'GET' ? onHost : {} }
    })
    showEditor({ labels: ['archived'], studyId: 'st1' })
    await type('urgent')
    await vi.waitFor(() => expect(lastUpdate()).toEqual(['archived', 'urgent']))
    await wrapper.find('button[aria-label="Remove archived"]').trigger('click')
    await vi.waitFor(() => expect(onHost).toEqual(['urgent']))
    // each change reads the study's labels before and after writing
    const readsOfTheStudy = () =>
      page.server.requests.filter((request) => request.method === 'GET' && request.path === '/studies/st1/labels')
    await vi.waitFor(() => expect(readsOfTheStudy()).toHaveLength(4))
    const changes = page.server.requests.filter((request) => request.method !== 'GET')
    expect(changes.map((request) => `${request.method} ${request.path}`)).toEqual([
      'PUT /studies/st1/labels/urgent',
      'DELETE /studies/st1/labels/archived',
    ])
    await flushPromises()
  })
})
