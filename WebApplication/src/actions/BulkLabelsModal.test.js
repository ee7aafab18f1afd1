import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { unmountWithDialogs } from '../components/testing/unmountWithDialogs.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import BulkLabelsModal from './BulkLabelsModal.vue'

let wrapper
afterEach(() => unmountWithDialogs(wrapper))

describe('the labels dialog of the selection', () => {
  it.each([
    ['new labels may be created', [], 'Labels to add, press Enter to create or add a new one'],
    ['only configured labels', ['a', 'b'], 'Labels to add'],
  ])('invites to add labels in its first editor and to remove in its second (%s)', (_, availableLabels, addText) => {
    const store = createAppStore()
    store.commit('configuration/setUiOptions', { AvailableLabels: availableLabels })
    wrapper = mount(BulkLabelsModal, { props: { studiesIds: ['st1'] }, global: { plugins: [store, createCatalogue()] } })
    expect(wrapper.find('#bulk-labels-to-add').attributes('placeholder')).toBe(addText)
    expect(wrapper.find('#bulk-labels-to-remove').attributes('placeholder')).toBe('Labels to remove')
  })
})
