// The languages the interface knows, in this order, with the name the picker shows for each.
export const knownLanguages = [
  { key: 'en', name: 'English' },
  { key: 'de', name: 'Deutsch' },
  { key: 'es', name: 'Español' },
  { key: 'fr', name: 'Français' },
  { key: 'it', name: 'Italiano' },
  { key: 'ka', name: 'ქართული' },
  { key: 'ru', name: 'Русский' },
  { key: 'si', name: 'Slovensko' },
  { key: 'uk', name: 'Українська' },
  { key: 'zh', name: '中文' },
]

export const storedLanguageEntry = 'LMA.languageKey'

export const isKnownLanguage = (key) => knownLanguages.some((language) => language.key === key)

export const languageName = (key) => knownLanguages.find((language) => language.key === key)?.name

// The languages the picker lists: those `AvailableLanguages` names, in its order, or all of them
// when the option is absent.
export function offeredLanguages(availableLanguages) {
  if (!Array.isArray(availableLanguages)) {
    return knownLanguages
  }
  return availableLanguages.map((key) => knownLanguages.find((language) => language.key === key)).filter(Boolean)
}

// The keys to try, first to last, for the language shown at start-up. With one offered language
// it is forced; with none the interface stays in English. Browser preferences count by their
// first part ("fr-BE" gives "fr"). Candidates need not be offered, only known: selection accepts
// any of the ten languages.
export function languageCandidates({ availableLanguages, storedKey, defaultLanguage, browserLanguages }) {
  const available = Array.isArray(availableLanguages) ? availableLanguages : knownLanguages.map((l) => l.key)
  if (available.length === 0) {
    return []
  }
  if (available.length === 1) {
    return [available[0]]
  }
  const candidates = []
  if (storedKey) {
    candidates.push(storedKey)
  }
  if (defaultLanguage !== null && defaultLanguage !== undefined) {
    candidates.push(defaultLanguage)
  }
  for (const preferred of browserLanguages ?? []) {
    candidates.push(String(preferred).split('-')[0])
  }
  candidates.push(available[0])
  return candidates
}
