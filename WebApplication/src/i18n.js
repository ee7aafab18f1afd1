import { createI18n } from 'vue-i18n'
import en from './locales/en.json'

// English is compiled into the page and is the fallback for any key another language lacks; the
// other catalogues (src/locales/<key>.json) are fetched the first time their language is chosen,
// so a visitor downloads one language, not ten.
const otherCatalogues = import.meta.glob(['./locales/*.json', '!./locales/en.json'], { import: 'default' })

const loaders = Object.fromEntries(Object.entries(otherCatalogues).map(([path, load]) => [path.match(/([^/]+)\.json$/)[1], load]))

// The instance the application was created with, for code outside components (the tag
// translation helper, the language selection).
let current = null

export function createCatalogue() {
  current = createI18n({
    legacy: true,
    globalInjection: true,
    locale: 'en',
    fallbackLocale: 'en',
    messages: { en },
    // Keys ending in "_html" are meant as markup; values inserted into them are escaped.
    warnHtmlInMessage: 'off',
    escapeParameterHtml: true,
  })
  return current
}

export function currentCatalogue() {
  return current
}

// Makes `key` the language of every visible text, fetching its catalogue first when needed.
// Rejects when the catalogue cannot be had; the language then stays as it was.
export async function switchLanguage(key, catalogue = current) {
  const global = catalogue.global
  if (key !== 'en' && !global.availableLocales.includes(key)) {
    const load = loaders[key]
    if (!load) {
      throw new Error(`no catalogue for language ${key}`)
    }
    global.setLocaleMessage(key, await load())
  }
  global.locale = key
}
