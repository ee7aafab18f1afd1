import { describe, it, expect } from 'vitest'
import { formatMegabytes, withLimit } from './sizeFormatting.js'

describe('sizes in megabytes', () => {
  it.each([
    [500, '500 MB'],
    [1024, '1024 MB'],
    [1025, '1 GB'],
    [2048, '2 GB'],
    [1536, '1.5 GB'],
    [1000.456 * 1024, '1000.46 GB'],
    [1024 * 1024, '1024 GB'],
    [3 * 1024 * 1024, '3 TB'],
    [2.345 * 1024 * 1024, '2.35 TB'],
    [0, '0 MB'],
    [undefined, '0 MB'],
  ])('%s MB shows as %s', (megabytes, shown) => {
    expect(formatMegabytes(megabytes)).toBe(shown)
  })
})

describe('a figure with its limit', () => {
  it.each([
    ['no limit', [500, 0, 'Recycle', formatMegabytes], '500 MB'],
    ['a storage limit, each side formatted on its own', [500, 2048, 'Recycle', formatMegabytes], '500 MB / 2 GB (Recycle)'],
    ['a patient limit', [7, 10, 'Reject'], '7 / 10 (Reject)'],
    ['a missing limit', [7, undefined, 'Reject'], '7'],
    ['a figure not known, with its limit', [undefined, 10, 'Reject'], ''],
    ['a size not known', [undefined, 0, 'Recycle', formatMegabytes], ''],
  ])('%s', (_, args, shown) => {
    expect(withLimit(...args)).toBe(shown)
  })
})
