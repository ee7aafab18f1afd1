import { describe, it, expect, vi } from 'vitest'
import { documentWithLabels, labelsChanged, loadedLabelsState, withLabel } from './availableLabels.js'

describe('the available labels as loaded', () => {
  it('a list in the document turns the limit on', () => {
    expect(loadedLabelsState({ 'available-labels': ['b', 'a'] }, ['c'])).toEqual({ limited: true, labels: ['b', 'a'] })
  })

  it('an empty list starts from the labels in use, limit off', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    expect(loadedLabelsState({ 'available-labels': [] }, ['z', 'a'])).toEqual({ limited: false, labels: ['a', 'z'] })
    expect(log).toHaveBeenCalledWith('The available-labels list in the configuration is empty, getting the list of all current labels')
    log.mockRestore()
  })
})

describe('the changed flag', () => {
  const loaded = { limited: true, labels: ['a', 'b'] }
  it.each([
    ['nothing changed', { limited: true, labels: ['a', 'b'] }, false],
    ['the limit flag', { limited: false, labels: ['a', 'b'] }, true],
    ['a label added', { limited: true, labels: ['a', 'b', 'c'] }, true],
    ['a label replaced, same length', { limited: true, labels: ['a', 'c'] }, true],
    ['a label removed', { limited: true, labels: ['a'] }, true],
  ])('%s', (_, edited, changed) => {
    expect(labelsChanged(loaded, edited)).toBe(changed)
  })
})

describe('editing the list', () => {
  it.each([
    ['a new label is added in order', ['b', 'd'], 'c', ['b', 'c', 'd']],
    ['a listed label is not added twice', ['b', 'd'], 'b', ['b', 'd']],
    ['an empty label is not added', ['b'], '', ['b']],
  ])('%s', (_, labels, label, result) => {
    expect(withLabel(labels, label)).toEqual(result)
  })

  it('saving changes only "available-labels" of the fresh document; without the limit it is emptied', () => {
    const fresh = { 'available-labels': ['old'], roles: { a: { permissions: ['all'] } } }
    expect(documentWithLabels(fresh, { limited: true, labels: ['x', 'y'] })).toEqual({
      'available-labels': ['x', 'y'],
      roles: { a: { permissions: ['all'] } },
    })
    expect(documentWithLabels(fresh, { limited: false, labels: ['x'] })).toEqual({
      'available-labels': [],
      roles: { a: { permissions: ['all'] } },
    })
  })
})
