import { markRaw, shallowRef, watch } from 'vue'

// The date picker's month and weekday names in the interface language: the date-fns locale of
// each language, fetched when that language is first shown. English is the picker's own.
const loaders = {
  de: () => import('date-fns/locale/de'),
  es: () => import('date-fns/locale/es'),
  fr: () => import('date-fns/locale/fr'),
  it: () => import('date-fns/locale/it'),
  ka: () => import('date-fns/locale/ka'),
  ru: () => import('date-fns/locale/ru'),
  si: () => import('date-fns/locale/sl'),
  uk: () => import('date-fns/locale/uk'),
  zh: () => import('date-fns/locale/zh-CN'),
}

const loaded = new Map()

async function localeOf(language) {
  const load = loaders[language]
  if (!load) {
    return undefined
  }
  if (!loaded.has(language)) {
    const module = await load()
    const locale = Object.values(module).find((value) => value && typeof value === 'object' && value.code)
    loaded.set(language, locale ? markRaw(locale) : undefined)
  }
  return loaded.get(language)
}

// A ref of the locale for the language `language()` gives (undefined for English or until it
// arrives); follows changes of language.
export function usePickerLocale(language) {
  const locale = shallowRef(undefined)
  watch(
    language,
    async (key) => {
      try {
        const found = await localeOf(key)
        if (language() === key) {
          locale.value = found
        }
      } catch (error) {
        console.warn("The date picker's names could not be loaded:", error?.message ?? error)
      }
    },
    { immediate: true },
  )
  return locale
}
