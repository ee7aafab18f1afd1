// Display form of patient names. The capture expression splits a name into its caret-separated
// components; when a formatting expression is configured, the first match is replaced by it
// ("$1 $3 $2").

const DEFAULT_CAPTURE = '([^\\^]+)\\^?([^\\^]+)?\\^?([^\\^]+)?\\^?([^\\^]+)?\\^?([^\\^]+)?'

let capture_ = new RegExp(DEFAULT_CAPTURE)
let formatting_ = null

// From the options PatientNameCapture and PatientNameFormatting. An expression that does not
// compile leaves names unchanged rather than breaking every list.
export function setPatientNameFormatting(capture, formatting) {
  try {
    capture_ = new RegExp(capture)
    formatting_ = formatting ?? null
  } catch (error) {
    console.error('Invalid PatientNameCapture, patient names are shown unchanged:', error.message)
    capture_ = new RegExp(DEFAULT_CAPTURE)
    formatting_ = null
  }
}

export function formatPatientName(name) {
  if (!name || formatting_ === null) {
    return name
  }
  return String(name).replace(capture_, formatting_)
}
