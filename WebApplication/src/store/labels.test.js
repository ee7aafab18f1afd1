import { afterEach, describe, expect, it, vi } from 'vitest'

vi.mock('../api/index.js', async (importOriginal) => ({
  ...(await importOriginal()),
  loadAllLabels: vi.fn(),
}))

const api = await import('../api/index.js')
const { createAppStore } = await import('./index.js')

afterEach(() => {
  vi.restoreAllMocks()
})

describe('the labels of the host', () => {
  it('are replaced by what the host answers', async () => {
    const store = createAppStore()
    api.loadAllLabels.mockResolvedValueOnce(['research', 'teaching'])
    await store.dispatch('labels/refresh')
    expect(store.state.labels.allLabels).toEqual(['research', 'teaching'])
  })

  it('stay as they were when the host cannot answer, with one warning and no rejection', async () => {
    const store = createAppStore()
    api.loadAllLabels.mockResolvedValueOnce(['research'])
    await store.dispatch('labels/refresh')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    api.loadAllLabels.mockRejectedValueOnce(Object.assign(new Error('Network Error'), { config: { headers: { token: 'secret' } } }))
    await expect(store.dispatch('labels/refresh')).resolves.toBeUndefined()
    expect(store.state.labels.allLabels).toEqual(['research'])
    expect(warn).toHaveBeenCalledTimes(1)
    expect(warn.mock.calls[0].join(' ')).toContain('Network Error')
    expect(warn.mock.calls[0].join(' ')).not.toContain('secret')
  })
})
