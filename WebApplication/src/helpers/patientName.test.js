import { afterEach, describe, expect, it, vi } from 'vitest'
import { formatPatientName, setPatientNameFormatting } from './patientName.js'

const DEFAULT_CAPTURE = '([^\\^]+)\\^?([^\\^]+)?\\^?([^\\^]+)?\\^?([^\\^]+)?\\^?([^\\^]+)?'

afterEach(() => setPatientNameFormatting(DEFAULT_CAPTURE, null))

describe('patient names', () => {
  it('are shown unchanged while no formatting is configured', () => {
    expect(formatPatientName('DOE^JOHN^PAUL')).toBe('DOE^JOHN^PAUL')
  })

  it.each([
    ['DOE^JOHN^PAUL', '$1 $3 $2', 'DOE PAUL JOHN'],
    ['DOE^JOHN', '$2 $1', 'JOHN DOE'],
    ['DOE', '$1, $2', 'DOE, '],
    ['', '$2 $1', ''],
    [undefined, '$2 $1', undefined],
  ])('%j formatted with %j is %j', (name, formatting, shown) => {
    setPatientNameFormatting(DEFAULT_CAPTURE, formatting)
    expect(formatPatientName(name)).toBe(shown)
  })

  it('replaces only the first match of the capture expression', () => {
    setPatientNameFormatting('(\\w)(\\w+)', '$2$1')
    expect(formatPatientName('ab cd')).toBe('ba cd')
  })

  it('leaves names unchanged when the capture expression does not compile', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {})
    setPatientNameFormatting('([^', '$1')
    expect(formatPatientName('DOE^JOHN')).toBe('DOE^JOHN')
    expect(log).toHaveBeenCalled()
    log.mockRestore()
  })
})
