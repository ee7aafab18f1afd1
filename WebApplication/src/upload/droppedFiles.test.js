import { describe, expect, it, vi } from 'vitest'
import { filesOfEntries } from './droppedFiles.js'

// A dropped tree as the browser's file-system entries present it (jsdom has none): a directory
// reader hands out its entries `batchSize` at a time, then empty batches.
function tree(path, content, batchSize = 2) {
  const name = path.split('/').pop()
  if (typeof content === 'string') {
    return {
      isFile: true,
      isDirectory: false,
      name,
      fullPath: `/${path}`,
      file: (resolve, reject) => (content === 'unreadable' ? reject(new Error('gone')) : resolve(new File([content], name))),
    }
  }
  const children = Object.entries(content).map(([child, value]) => tree(`${path}/${child}`, value, batchSize))
  return {
    isFile: false,
    isDirectory: true,
    name,
    fullPath: `/${path}`,
    createReader() {
      let next = 0
      return {
        readEntries(resolve) {
          const batch = children.slice(next, next + batchSize)
          next += batchSize
          setTimeout(() => resolve(batch), 0)
        },
      }
    },
  }
}

describe('the files of a drop', () => {
  it('walks folders breadth first, reading each in batches until one comes back empty', async () => {
    const dropped = [tree('scan', { a: 'a', deep: { d1: 'd1', deeper: { x: 'x' } }, b: 'b', c: 'c', e: 'e' }), tree('loose.dcm', 'loose')]
    const files = await filesOfEntries(dropped)
    expect(files.map((found) => found.path)).toEqual([
      'loose.dcm',
      'scan/a',
      'scan/b',
      'scan/c',
      'scan/e',
      'scan/deep/d1',
      'scan/deep/deeper/x',
    ])
    expect(await files[0].file.text()).toBe('loose')
  })

  it('leaves out an entry that cannot be read and finds the others', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const files = await filesOfEntries([tree('scan', { a: 'a', broken: 'unreadable', b: 'b' })])
    expect(files.map((found) => found.path)).toEqual(['scan/a', 'scan/b'])
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('scan/broken'), 'gone')
    warn.mockRestore()
  })
})
