import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import TagsTree from './TagsTree.vue'
import ResourceDetailText from './ResourceDetailText.vue'

// A structured-report fragment: a text, and a sequence of two items, the second nesting another.
const REPORT = {
  '0010,0010': { Name: 'PatientName', Type: 'String', Value: '<b>Doe</b>^Jane' },
  '0040,a730': {
    Name: 'ContentSequence',
    Type: 'Sequence',
    Value: [
      { '0040,a160': { Name: 'TextValue', Type: 'String', Value: 'first finding' } },
      {
        '0040,a043': {
          Name: 'ConceptNameCodeSequence',
          Type: 'Sequence',
          Value: [{ '0008,0100': { Name: 'CodeValue', Type: 'String', Value: '121071' } }],
        },
      },
    ],
  },
  '7fe0,0010': { Name: 'PixelData', Type: 'Null', Value: null },
}

const lines = (wrapper) => wrapper.findAll('.tags-tree-tag').map((line) => line.text().replace(/\s+/g, ' ').trim())

describe('the tag tree', () => {
  it('shows key, name and value per tag, and numbers the items of a sequence from 1', () => {
    const wrapper = mount(TagsTree, { props: { tags: REPORT } })
    const top = wrapper.findAll(':scope > .tags-tree-tag')
    expect(top.map((line) => line.find('.tags-tree-key').text())).toEqual(['0010,0010', '0040,a730', '7fe0,0010'])
    const items = top[1].findAll(':scope > .tags-tree-items > .tags-tree-item')
    expect(items.map((item) => item.find('.tags-tree-item-title').text())).toEqual(['Item 1', 'Item 2'])
    expect(items[0].text()).toContain('0040,a160 - TextValue: first finding')
    expect(items[1].find('.tags-tree-item .tags-tree-item').text()).toContain('Item 1')
    expect(lines(wrapper)).toContain('0008,0100 - CodeValue: 121071')
  })

  it('shows a value holding markup as its characters', () => {
    const wrapper = mount(TagsTree, { props: { tags: REPORT } })
    expect(wrapper.find('b').exists()).toBe(false)
    expect(wrapper.find('.tags-tree-value').text()).toBe('<b>Doe</b>^Jane')
  })

  it('offers a copy button for text values only', () => {
    const wrapper = mount(TagsTree, { props: { tags: REPORT } })
    const top = wrapper.findAll(':scope > .tags-tree-tag')
    expect(top.map((line) => line.find(':scope > .copy-to-clipboard').exists())).toEqual([true, false, false])
  })
})

function showText(props, uiOptions = { DateFormat: 'dd/MM/yyyy' }) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', uiOptions)
  return mount(ResourceDetailText, { props, global: { plugins: [store, createCatalogue()] } })
}

describe('one tag of a resource', () => {
  it.each([
    { name: 'a date in the display format', props: { tags: { StudyDate: '20240131' }, tag: 'StudyDate' }, value: '31/01/2024', copy: true },
    {
      name: 'a text value as it is',
      props: { tags: { StudyDescription: '<i>x</i>' }, tag: 'StudyDescription' },
      value: '<i>x</i>',
      copy: true,
    },
    { name: 'no copy button when asked', props: { tags: { StudyID: '7' }, tag: 'StudyID', noCopy: true }, value: '7', copy: false },
    { name: 'an empty value without copy button', props: { tags: { StudyID: '' }, tag: 'StudyID' }, value: '', copy: false },
    { name: 'a missing tag when asked to show it', props: { tags: {}, tag: 'StudyID', showIfEmpty: true }, value: '', copy: false },
  ])('shows $name', ({ props, value, copy }) => {
    const wrapper = showText(props)
    expect(wrapper.find('.detail-text-value').text()).toBe(value)
    expect(wrapper.find('.detail-text-value').attributes('title')).toBe(value)
    expect(wrapper.find('.copy-to-clipboard').exists()).toBe(copy)
  })

  it('shows nothing for a missing tag', () => {
    expect(showText({ tags: {}, tag: 'StudyID' }).find('.detail-text').exists()).toBe(false)
  })
})
