// Three slots, each holding at most one pending request: starting a request in a slot aborts the
// one it holds, so per kind of search only the latest can deliver results.
export const CancellationSlot = Object.freeze({
  LocalSearch: 'local-search',
  RemoteDicom: 'remote-dicom',
  DicomWeb: 'dicom-web',
})

const pending_ = new Map()

export function cancelSlot(slot) {
  const controller = pending_.get(slot)
  if (controller) {
    pending_.delete(slot)
    controller.abort()
  }
}

// Runs `start(signal)` as the slot's request; without a slot, runs it uncancellable.
export async function runInSlot(slot, start) {
  if (!slot) {
    return start(undefined)
  }
  cancelSlot(slot)
  const controller = new AbortController()
  pending_.set(slot, controller)
  try {
    return await start(controller.signal)
  } finally {
    if (pending_.get(slot) === controller) {
      pending_.delete(slot)
    }
  }
}
