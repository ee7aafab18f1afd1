import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createSearchTimers } from './searchAsYouType.js'

let applied
let timers
beforeEach(() => {
  vi.useFakeTimers()
  applied = []
  timers = createSearchTimers({ settings: () => ({ minChars: 3, delay: 400 }), apply: (tag, value) => applied.push([tag, value]) })
})
afterEach(() => {
  vi.useRealTimers()
})

// Types `values` one after the other in `tag`, each change after `gap` milliseconds.
function type(tag, values, gap = 50) {
  let previous = ''
  for (const value of values) {
    timers.fieldChanged(tag, value, previous)
    previous = value
    vi.advanceTimersByTime(gap)
  }
}

describe('search as you type', () => {
  it('two letters start no search', () => {
    type('PatientName', ['D', 'Do'])
    vi.advanceTimersByTime(5000)
    expect(applied).toEqual([])
  })

  it('three letters search once, after the delay since the last key', () => {
    type('PatientName', ['D', 'Do', 'Doe', 'Doe^'])
    expect(applied).toEqual([])
    vi.advanceTimersByTime(349)
    expect(applied).toEqual([])
    vi.advanceTimersByTime(1)
    expect(applied).toEqual([['PatientName', 'Doe^']])
  })

  it('deleting back below the minimum withdraws the filter after the delay', () => {
    type('PatientName', ['D', 'Do', 'Doe'], 500)
    expect(applied).toEqual([['PatientName', 'Doe']])
    timers.fieldChanged('PatientName', 'Do', 'Doe')
    vi.advanceTimersByTime(399)
    expect(applied).toHaveLength(1)
    vi.advanceTimersByTime(1)
    expect(applied).toEqual([
      ['PatientName', 'Doe'],
      ['PatientName', ''],
    ])
  })

  it('a short value growing from shorter withdraws nothing', () => {
    timers.fieldChanged('PatientName', 'Do', 'D')
    timers.fieldChanged('PatientName', 'D', 'Do')
    vi.advanceTimersByTime(1000)
    expect(applied).toEqual([])
  })

  it('keeps one timer per tag, so two fields search independently', () => {
    timers.fieldChanged('PatientName', 'Doe', 'Do')
    vi.advanceTimersByTime(200)
    timers.fieldChanged('PatientID', 'LUM', 'LU')
    vi.advanceTimersByTime(200)
    expect(applied).toEqual([['PatientName', 'Doe']])
    vi.advanceTimersByTime(200)
    expect(applied).toEqual([
      ['PatientName', 'Doe'],
      ['PatientID', 'LUM'],
    ])
  })

  it("applies a modality change at once and cancels that tag's pending timer", () => {
    timers.fieldChanged('ModalitiesInStudy', 'CT', '', { immediate: true })
    expect(applied).toEqual([['ModalitiesInStudy', 'CT']])
    timers.fieldChanged('PatientName', 'Doe', '')
    timers.cancelAll()
    vi.advanceTimersByTime(1000)
    expect(applied).toEqual([['ModalitiesInStudy', 'CT']])
  })
})
