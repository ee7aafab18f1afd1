import { afterEach, describe, expect, it, vi } from 'vitest'
import { copyToClipboard } from './clipboard.js'

function withClipboard(clipboard) {
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true })
}

afterEach(() => {
  delete navigator.clipboard
  delete document.execCommand
  document.body.innerHTML = ''
})

describe('copying to the clipboard', () => {
  it.each([
    ['succeeds', () => Promise.resolve(), 'copied'],
    ['fails', () => Promise.reject(new Error('denied')), 'refused'],
  ])('uses the clipboard service when there is one, which %s', async (_name, writeText, outcome) => {
    const write = vi.fn(writeText)
    withClipboard({ writeText: write })
    const result = await new Promise((resolve) =>
      copyToClipboard(
        '1.2.840.1',
        () => resolve('copied'),
        () => resolve('refused'),
      ),
    )
    expect(result).toBe(outcome)
    expect(write).toHaveBeenCalledWith('1.2.840.1')
  })

  it.each([
    ['accepts', () => true, 'copied'],
    ['refuses', () => false, 'refused'],
    [
      'throws',
      () => {
        throw new Error('not allowed')
      },
      'refused',
    ],
  ])('without it, copies from a hidden text area; when the browser %s', (_name, command, outcome) => {
    withClipboard(undefined)
    document.body.innerHTML = '<input id="search">'
    const search = document.getElementById('search')
    search.focus()
    let selected = null
    document.execCommand = vi.fn(() => {
      const area = document.activeElement
      selected = area.tagName === 'TEXTAREA' ? area.value.slice(area.selectionStart, area.selectionEnd) : null
      return command()
    })
    const onSuccess = vi.fn()
    const onFailure = vi.fn()
    copyToClipboard('DOE^JANE', onSuccess, onFailure)
    expect(document.execCommand).toHaveBeenCalledWith('copy')
    expect(selected).toBe('DOE^JANE')
    expect(document.querySelector('textarea')).toBeNull()
    expect(document.activeElement).toBe(search)
    expect([onSuccess.mock.calls.length, onFailure.mock.calls.length]).toEqual(outcome === 'copied' ? [1, 0] : [0, 1])
  })
})
