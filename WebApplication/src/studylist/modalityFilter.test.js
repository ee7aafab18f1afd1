import { describe, expect, it } from 'vitest'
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
