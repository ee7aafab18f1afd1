import { flushPromises } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import { EchoStatus, useModalityEcho } from './useModalityEcho.js'

// Echo answers held open until the test settles them, one modality at a time; `earlier` keeps
// the answers of the checks before the latest one.
function heldEchoes() {
  const pending = {}
  const earlier = []
  const echo = (modality) =>
    new Promise((resolve, reject) => {
      if (pending[modality]) {
        earlier.push(pending[modality])
      }
      pending[modality] = { resolve, reject }
    })
  return { pending, earlier, echo }
}

describe('the connectivity check of the modalities', () => {
  it('echoes every modality at once and shows each answer as it arrives', async () => {
    const { pending, echo } = heldEchoes()
    const { statuses, checkAll } = useModalityEcho(echo)
    checkAll(['PACS', 'CT', 'MR'])
    await flushPromises()
    expect(Object.keys(pending)).toEqual(['PACS', 'CT', 'MR'])
    expect({ ...statuses }).toEqual({ PACS: EchoStatus.CHECKING, CT: EchoStatus.CHECKING, MR: EchoStatus.CHECKING })

    pending.CT.reject(new Error('association refused'))
    await flushPromises()
    expect({ ...statuses }).toEqual({ PACS: EchoStatus.CHECKING, CT: EchoStatus.FAILED, MR: EchoStatus.CHECKING })

    pending.MR.resolve()
    pending.PACS.resolve()
    await flushPromises()
    expect({ ...statuses }).toEqual({ PACS: EchoStatus.SUCCEEDED, CT: EchoStatus.FAILED, MR: EchoStatus.SUCCEEDED })
  })

  it('starts over at "checking" each time the list opens', async () => {
    const { pending, echo } = heldEchoes()
    const { statuses, checkAll } = useModalityEcho(echo)
    checkAll(['PACS'])
    await flushPromises()
    pending.PACS.resolve()
    await flushPromises()
    expect(statuses.PACS).toBe(EchoStatus.SUCCEEDED)
    checkAll(['PACS'])
    expect(statuses.PACS).toBe(EchoStatus.CHECKING)
  })

  // An unreachable node can take long to fail: its answer must not overwrite that of a later check.
  it.each([
    ['fails', 'reject'],
    ['succeeds', 'resolve'],
  ])('ignores the late answer of an earlier check, which %s', async (_name, settle) => {
    const { pending, earlier, echo } = heldEchoes()
    const { statuses, checkAll } = useModalityEcho(echo)
    checkAll(['PACS'])
    await flushPromises()
    checkAll(['PACS'])
    await flushPromises()
    earlier[0][settle](new Error('timed out'))
    await flushPromises()
    expect(statuses.PACS).toBe(EchoStatus.CHECKING)
    pending.PACS.resolve()
    earlier[0][settle === 'reject' ? 'resolve' : 'reject']()
    await flushPromises()
    expect(statuses.PACS).toBe(EchoStatus.SUCCEEDED)
  })
})
