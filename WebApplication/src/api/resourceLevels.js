// The interface names levels in lower case; the host's paths use the plural.
const PLURALS = Object.freeze({
  patient: 'patients',
  study: 'studies',
  series: 'series',
  instance: 'instances',
})

export function pluralizeResourceLevel(level) {
  const plural = Object.hasOwn(PLURALS, level) ? PLURALS[level] : undefined
  if (!plural) {
    throw new Error(`Unknown resource level "${level}"`)
  }
  return plural
}
