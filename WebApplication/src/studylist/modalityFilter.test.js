import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { createCatalogue } from '../i18n.js'
import ModalityFilter from './ModalityFilter.vue'
import { allModalities, modalityFilterValue, modalitySelection } from './modalityFilter.js'

const offered = ['CT', 'MR', 'US', 'DOC']

describe('modality filter value', () => {
  it.each([
    ['every box checked filters nothing', ['CT', 'MR', 'US', 'DOC'], ''],
    ['no box checked is NONE', [], 'NONE'],
    ['checked entries follow the option order', ['DOC', 'CT'], 'CT\\DOC'],
    ['one entry is itself', ['US'], 'US'],
  ])('%s', (_, checked, value) => {
    const boxes = Object.fromEntries(offered.map((modality) => [modality, checked.includes(modality)]))
    expect(modalityFilterValue(boxes, offered)).toBe(value)
    expect(modalitySelection(value, offered)).toEqual(boxes)
  })

  it('ignores a modality of the address that the option does not offer', () => {
    expect(modalitySelection('CT\\PX', offered)).toEqual({ CT: true, MR: false, US: false, DOC: false })
  })

  it('all and none check or clear every box', () => {
    expect(modalityFilterValue(allModalities(offered, true), offered)).toBe('')
    expect(modalityFilterValue(allModalities(offered, false), offered)).toBe('NONE')
  })
})

let wrapper
afterEach(() => wrapper?.unmount())

// The drop-down opened, its model held by the test as a parent holds it with v-model.
async function openFilter(checked) {
  wrapper = mount(ModalityFilter, {
    props: {
      modalities: offered,
      modelValue: checked,
      'onUpdate:modelValue': (selection) => wrapper.setProps({ modelValue: selection }),
    },
    global: { plugins: [createCatalogue()] },
  })
  await wrapper.find('button.modality-filter-button').trigger('click')
}

const boxes = () => wrapper.findAll('.modality-filter-menu input[type=checkbox]').map((box) => box.element.checked)
const SUMMARY = { All: 0, None: 1 }
// what a click on a box does in the browser: the box toggles, then tells its change
const click = (box) => box.setValue(!box.element.checked)

describe('the modality drop-down', () => {
  it.each([
    ['"All" with every entry checked changes nothing and stays checked', true, 'All', [true, false, true, true, true, true], 0],
    ['"None" with no entry checked changes nothing and stays checked', false, 'None', [false, true, false, false, false, false], 0],
    ['"None" with every entry checked clears them all', true, 'None', [false, true, false, false, false, false], 1],
    ['"All" with no entry checked checks them all', false, 'All', [true, false, true, true, true, true], 1],
  ])('%s', async (_name, startChecked, clicked, expected, changes) => {
    await openFilter(allModalities(offered, startChecked))

    await click(wrapper.findAll('.modality-filter-menu input[type=checkbox]')[SUMMARY[clicked]])
    await flushPromises()

    expect(boxes()).toEqual(expected)
    expect(wrapper.emitted('changed') ?? []).toHaveLength(changes)
  })

  it('an entry unchecked leaves both summary boxes unchecked; checked again, "All" follows', async () => {
    await openFilter(allModalities(offered, true))
    const mr = () => wrapper.findAll('.modality-filter-menu input[type=checkbox]')[3]

    await click(mr())
    await flushPromises()
    expect(boxes()).toEqual([false, false, true, false, true, true])
    await click(mr())
    await flushPromises()
    expect(boxes()).toEqual([true, false, true, true, true, true])
    expect(wrapper.emitted('changed')).toHaveLength(2)
  })
})
