import { ref } from 'vue'
import { switchLanguage } from '../i18n.js'
import { LANGUAGE_CHANGED } from '../messageBusEvents.js'
import { isKnownLanguage, languageCandidates, storedLanguageEntry } from '../shell/languages.js'

// Selecting a language: any of the known ones is accepted, whether offered or not. Success
// switches every text, is remembered for the next visit and announced as "language-changed".
export function useLanguageSelection({ messageBus, storage = window.localStorage, switchTo = switchLanguage }) {
  const selectedKey = ref(null)

  async function select(key) {
    if (!isKnownLanguage(key)) {
      return false
    }
    try {
      await switchTo(key)
    } catch {
      return false
    }
    selectedKey.value = key
    storage.setItem(storedLanguageEntry, key)
    messageBus.emit(LANGUAGE_CHANGED, key)
    return true
  }

  // The start-up choice: the candidates in order, until one is accepted.
  async function selectAtStartUp(uiOptions, browserLanguages) {
    const candidates = languageCandidates({
      availableLanguages: uiOptions.AvailableLanguages,
      storedKey: storage.getItem(storedLanguageEntry),
      defaultLanguage: uiOptions.DefaultLanguage,
      browserLanguages,
    })
    for (const key of candidates) {
      if (await select(key)) {
        return key
      }
    }
    return null
  }

  return { selectedKey, select, selectAtStartUp }
}
