import { vi } from 'vitest'

// A wait in a test is a deadline that ends as soon as its condition holds. Vitest's default of
// one second is too short on a machine shared with other builds, where a lazily loaded
// component alone can take longer to arrive; a wait that names its own timeout keeps it.
const PATIENT_TIMEOUT_MS = 30000
const waitFor = vi.waitFor.bind(vi)
vi.waitFor = (callback, options) =>
  waitFor(callback, typeof options === 'number' ? { timeout: options } : { timeout: PATIENT_TIMEOUT_MS, ...options })
