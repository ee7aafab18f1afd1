import { describe, expect, it } from 'vitest'
import { toDicomDate } from '../helpers/index.js'
import { datePresets } from './datePresets.js'

const ranges = (now) => datePresets((key) => key, now).map(({ label, value }) => [label, value.map(toDicomDate).join('-')])

describe('study-date presets', () => {
  it('on a Wednesday in March', () => {
    expect(ranges(new Date(2024, 2, 13, 15, 30))).toEqual([
      ['date_picker.today', '20240313-20240313'],
      ['date_picker.yesterday', '20240312-20240312'],
      ['date_picker.this_week', '20240311-20240313'],
      ['date_picker.last_week', '20240304-20240310'],
      ['date_picker.this_month', '20240301-20240331'],
      ['date_picker.last_month', '20240201-20240229'],
      ['date_picker.last_12_months', '20230313-20240313'],
    ])
  })

  it('on a Sunday at the start of a year, weeks still start on Monday', () => {
    const presets = Object.fromEntries(ranges(new Date(2023, 0, 1)))
    expect(presets['date_picker.this_week']).toBe('20221226-20230101')
    expect(presets['date_picker.last_week']).toBe('20221219-20221225')
    expect(presets['date_picker.last_month']).toBe('20221201-20221231')
  })

  it('labels the presets in the current language', () => {
    const labels = datePresets((key) => `fr:${key}`).map((preset) => preset.label)
    expect(labels[0]).toBe('fr:date_picker.today')
    expect(labels).toHaveLength(7)
  })
})
