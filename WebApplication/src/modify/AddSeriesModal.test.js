import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { unmountWithDialogs } from '../components/testing/unmountWithDialogs.js'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import AddSeriesModal from './AddSeriesModal.vue'

const page = pageWithServer()

// A file reader whose reads end when the test says, in the order it chooses.
const reads = []
class ReaderOnCue {
  readAsDataURL(file) {
    reads.push({ reader: this, file })
  }
}
function finishRead(name) {
  const { reader, file } = reads.find((read) => read.file.name === name)
  reader.result = `data:${file.type};base64,${btoa(name)}`
  reader.onload()
}

let wrapper
beforeEach(() => {
  reads.length = 0
  vi.stubGlobal('FileReader', ReaderOnCue)
  page.server.answerWith(() => ({ json: { ID: 'new-instance' } }))
})
afterEach(async () => {
  await unmountWithDialogs(wrapper)
  vi.unstubAllGlobals()
})

async function openAddSeries() {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', {
    AddSeriesDefaultTags: { pdf: { Modality: 'DOC' }, image: { Modality: 'XC' } },
  })
  wrapper = mount(AddSeriesModal, {
    props: { studyId: 'st1' },
    attachTo: document.body,
    global: { plugins: [store, createCatalogue()] },
  })
  wrapper.vm.show()
  await flushPromises()
}

async function choose(file) {
  const input = wrapper.find('input.add-series-file')
  Object.defineProperty(input.element, 'files', { value: [file], configurable: true })
  await input.trigger('change')
}

describe('the add-series dialog', () => {
  it('adds the file chosen last, even when the read of an earlier one ends after it', async () => {
    await openAddSeries()
    await choose(new File(['%PDF'], 'report.pdf', { type: 'application/pdf' }))
    await choose(new File(['PNG'], 'picture.png', { type: 'image/png' }))
    finishRead('picture.png')
    finishRead('report.pdf')
    await flushPromises()

    await wrapper.find('.add-series-add').trigger('click')
    await vi.waitFor(() => expect(page.server.requests).toHaveLength(1))
    const [request] = page.server.requests
    expect(request.path).toBe('/tools/create-dicom')
    expect(request.json()).toEqual({ Parent: 'st1', Tags: { Modality: 'XC' }, Content: `data:image/png;base64,${btoa('picture.png')}` })
  })
})
