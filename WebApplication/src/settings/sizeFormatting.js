// Sizes the host reports in megabytes, shown in the largest unit they exceed.
const MB_PER_GB = 1024
const MB_PER_TB = 1024 * 1024

const twoDecimals = (value) => Math.round(value * 100) / 100

export function formatMegabytes(megabytes) {
  const size = Number(megabytes) || 0
  if (size > MB_PER_TB) {
    return `${twoDecimals(size / MB_PER_TB)} TB`
  }
  if (size > MB_PER_GB) {
    return `${twoDecimals(size / MB_PER_GB)} GB`
  }
  return `${size} MB`
}

// A count or size with its limit and the storage mode, when the host sets a limit; nothing while
// the host has not given the figure (not yet, or its statistics could not be read).
export function withLimit(value, maximum, mode, format = String) {
  if (value === undefined || value === null) {
    return ''
  }
  const shown = format(value)
  return Number(maximum) > 0 ? `${shown} / ${format(maximum)} (${mode})` : shown
}
