import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import SelectAllBox from './SelectAllBox.vue'

const IDS = ['a', 'b', 'c']

let wrapper
afterEach(() => wrapper?.unmount())

function mountBox(selected) {
  const store = createAppStore()
  store.commit('studies/setStudiesIds', IDS)
  store.commit(
    'studies/setStudies',
    IDS.map((id) => ({ ID: id, MainDicomTags: {} })),
  )
  for (const id of selected) {
    store.commit('studies/selectStudy', { studyId: id, isSelected: true })
  }
  wrapper = mount(SelectAllBox, { global: { plugins: [store, createCatalogue()] } })
  return store
}

describe('the select-all box', () => {
  it.each([
    ['nothing selected: selects every study', [], { checked: false, mixed: false }, IDS, 'selected-all'],
    ['some selected (mixed): selects every study', ['b'], { checked: false, mixed: true }, IDS, 'selected-all'],
    ['every study selected: clears the selection', IDS, { checked: true, mixed: false }, [], 'unselected-all'],
  ])('%s, and says which way the click went', async (_name, selected, before, after, event) => {
    const store = mountBox(selected)
    const box = wrapper.find('input.select-all-box')
    expect({ checked: box.element.checked, mixed: box.element.indeterminate }).toEqual(before)

    await box.trigger('click')
    await flushPromises()

    expect(store.state.studies.selectedStudiesIds).toEqual(after)
    expect(box.element.checked).toBe(after.length === IDS.length)
    expect(box.element.indeterminate).toBe(false)
    expect(wrapper.emitted(event)).toHaveLength(1)
    const other = event === 'selected-all' ? 'unselected-all' : 'selected-all'
    expect(wrapper.emitted(other)).toBeUndefined()
  })
})
