import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import DateRangeFilter from './DateRangeFilter.vue'
import { provideSecondaryParts } from './secondaryParts.js'

// A list that has not yet asked for its secondary parts, around one date field.
const ListNotYetPainted = defineComponent({
  setup(_, { attrs }) {
    provideSecondaryParts()
    return () => h(DateRangeFilter, attrs)
  },
})

const RANGE = [new Date(2024, 0, 5), new Date(2024, 0, 9)]
let wrapper
afterEach(() => wrapper?.unmount())

// These run in order: the picker's chunk, once loaded, stays loaded for the page.
describe('a date field of the study list', () => {
  it('until the list wants its secondary parts, is a read-only field showing the value as the picker would', () => {
    wrapper = mount(ListNotYetPainted, { attrs: { modelValue: RANGE, label: 'StudyDate', dateFormat: 'dd/MM/yyyy', invalid: true } })
    const field = wrapper.find('input[name="StudyDate"]')
    expect(field.classes()).toEqual(expect.arrayContaining(['date-range-stand-in', 'form-control', 'is-invalid-filter']))
    expect(field.attributes('readonly')).toBeDefined()
    expect(field.element.value).toBe('05/01/2024 - 09/01/2024')
  })

  it('brings the picker as soon as the user reaches for it', async () => {
    wrapper = mount(ListNotYetPainted, { attrs: { modelValue: RANGE, label: 'StudyDate' }, attachTo: document.body })
    await wrapper.find('input.date-range-stand-in').trigger('focus')
    await vi.waitFor(() => expect(wrapper.find('input.date-range-stand-in').exists()).toBe(false), { timeout: 5000 })
    const field = wrapper.find('input[name="StudyDate"]')
    expect(field.attributes('readonly')).toBeUndefined()
    expect(field.classes()).toContain('form-control')
  })

  it('outside a list is the picker at once', () => {
    wrapper = mount(DateRangeFilter, { props: { modelValue: null, label: 'PatientBirthDate' } })
    expect(wrapper.find('input.date-range-stand-in').exists()).toBe(false)
    expect(wrapper.find('input[name="PatientBirthDate"]').exists()).toBe(true)
  })
})
