import { mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import CopyToClipboardButton from './CopyToClipboardButton.vue'

// jsdom has no clipboard service: a stand-in takes its place, answering as the test says.
let writeText
beforeEach(() => {
  vi.useFakeTimers()
  writeText = vi.fn()
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
})
afterEach(() => {
  vi.useRealTimers()
  delete navigator.clipboard
})

const icon = (wrapper) =>
  wrapper
    .find('i')
    .classes()
    .filter((name) => name !== 'bi')

describe('the copy button', () => {
  it.each([null, undefined, ''])('is hidden without a value (%s)', (value) => {
    expect(
      mount(CopyToClipboardButton, { props: { valueToCopy: value } })
        .find('button')
        .exists(),
    ).toBe(false)
  })

  it.each([
    { outcome: 'a copy', answer: () => Promise.resolve(), shown: 'bi-check2' },
    { outcome: 'a refusal', answer: () => Promise.reject(new Error('denied')), shown: 'bi-x-circle' },
  ])('shows the outcome of $outcome for 2.5 seconds, then the clipboard again', async ({ answer, shown }) => {
    writeText.mockImplementation(answer)
    const wrapper = mount(CopyToClipboardButton, { props: { valueToCopy: '1.2.840.113619' } })
    expect(wrapper.find('button').attributes('title')).toBe('Copy to clipboard')
    expect(icon(wrapper)).toEqual(['bi-clipboard'])
    await wrapper.find('button').trigger('click')
    await vi.advanceTimersByTimeAsync(0)
    expect(writeText).toHaveBeenCalledWith('1.2.840.113619')
    expect(icon(wrapper)).toEqual([shown])
    await vi.advanceTimersByTimeAsync(2499)
    expect(icon(wrapper)).toEqual([shown])
    await vi.advanceTimersByTimeAsync(1)
    expect(icon(wrapper)).toEqual(['bi-clipboard'])
  })
})
