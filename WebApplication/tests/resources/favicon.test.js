import { describe, expect, it } from 'vitest'
import { readRepositoryFile } from '../projectFiles.js'

const icon = readRepositoryFile('Resources/favicon.ico')

describe('favicon', () => {
  it('is a Windows icon file with one 32 x 32 image at 32 bits per pixel', () => {
    expect(icon.length).toBe(4286)
    expect([icon.readUInt16LE(0), icon.readUInt16LE(2), icon.readUInt16LE(4)]).toEqual([0, 1, 1])
    const entry = {
      width: icon[6],
      height: icon[7],
      planes: icon.readUInt16LE(10),
      bits: icon.readUInt16LE(12),
      size: icon.readUInt32LE(14),
      offset: icon.readUInt32LE(18),
    }
    expect(entry).toEqual({ width: 32, height: 32, planes: 1, bits: 32, size: 4264, offset: 22 })
    const bitmap = icon.subarray(22)
    const header = {
      headerSize: bitmap.readUInt32LE(0),
      width: bitmap.readInt32LE(4),
      height: bitmap.readInt32LE(8),
      planes: bitmap.readUInt16LE(12),
      bits: bitmap.readUInt16LE(14),
      compression: bitmap.readUInt32LE(16),
    }
    // The height counts the colour bitmap and the mask.
    expect(header).toEqual({ headerSize: 40, width: 32, height: 64, planes: 1, bits: 32, compression: 0 })
  })

  it('shows a picture: some pixels opaque, some transparent, more than one colour', () => {
    const pixels = icon.subarray(22 + 40, 22 + 40 + 32 * 32 * 4)
    const alphas = new Set()
    const colours = new Set()
    for (let i = 0; i < pixels.length; i += 4) {
      alphas.add(pixels[i + 3])
      if (pixels[i + 3] === 255) colours.add(pixels.readUInt32LE(i))
    }
    expect(alphas.has(0)).toBe(true)
    expect(alphas.has(255)).toBe(true)
    expect(colours.size).toBeGreaterThan(2)
  })
})
