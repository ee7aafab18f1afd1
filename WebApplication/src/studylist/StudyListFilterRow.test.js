import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { createCatalogue } from '../i18n.js'
import { describeColumns } from './columns.js'
import StudyListFilterRow from './StudyListFilterRow.vue'

let wrapper
afterEach(() => wrapper?.unmount())

function mountRow({ isSearching }) {
  wrapper = mount(StudyListFilterRow, {
    props: {
      columns: describeColumns(['PatientName']),
      modalities: [],
      withSearchButton: true,
      isSearching,
      lengthSettings: { searchMode: 'search-button', minChars: 3 },
    },
    global: { plugins: [createCatalogue()] },
    attachTo: document.body,
  })
}

// Enter on a focused button: the browser clicks it on the key going down, and the key coming up
// reaches the row.
async function pressEnterOn(element, { clicks }) {
  if (clicks) {
    await element.trigger('click')
  }
  await element.trigger('keyup', { key: 'Enter' })
}

const searchButton = () => wrapper.find('button[title="Search"]')
const nameField = () => wrapper.find('input[name="PatientName"]')

describe('Enter in the filter row', () => {
  it.each([
    ['in a field, searches once', false, nameField, false, { search: 1, cancel: 0 }],
    ['on the search button, searches once', false, searchButton, true, { search: 1, cancel: 0 }],
    ['on the search button while a search runs, cancels it and searches nothing', true, searchButton, true, { search: 0, cancel: 1 }],
  ])('%s', async (_name, isSearching, target, clicks, expected) => {
    mountRow({ isSearching })
    await nameField().setValue('Smith')

    await pressEnterOn(target(), { clicks })

    expect({ search: wrapper.emitted('search')?.length ?? 0, cancel: wrapper.emitted('cancel-search')?.length ?? 0 }).toEqual(expected)
    if (expected.search) {
      expect(wrapper.emitted('search')[0][0]).toEqual([['PatientName', 'Smith']])
    }
  })
})
