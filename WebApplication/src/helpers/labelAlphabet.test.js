import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { filterLabel } from './labelAlphabet.js'

const warnings = () => [...document.querySelectorAll('.invalid-label-tips')].map((element) => element.style.display)

beforeEach(() => {
  vi.useFakeTimers()
  document.body.innerHTML = `
    <div class="invalid-label-tips" style="display: none">Only allowed characters ...</div>
    <div class="invalid-label-tips" style="display: none">Only allowed characters ...</div>`
})

afterEach(() => {
  vi.runOnlyPendingTimers()
  vi.useRealTimers()
})

describe('label alphabet', () => {
  it.each([
    ['chest x-ray', 'chestx-ray', true],
    ['Ünïcode_ok-1', 'ncode_ok-1', true],
    ['a/b&c?d', 'abcd', true],
    ['follow-up_2', 'follow-up_2', false],
    ['', '', false],
    [undefined, '', false],
  ])('%j becomes %j', (typed, kept, warned) => {
    expect(filterLabel(typed)).toBe(kept)
    expect(warnings()).toEqual(warned ? ['block', 'block'] : ['none', 'none'])
  })

  it('hides the warning 8 seconds after the last refused character', () => {
    filterLabel('a b')
    vi.advanceTimersByTime(5000)
    filterLabel('a b c')
    vi.advanceTimersByTime(5000)
    expect(warnings()).toEqual(['block', 'block'])
    vi.advanceTimersByTime(3000)
    expect(warnings()).toEqual(['none', 'none'])
  })
})
