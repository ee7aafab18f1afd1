import { createI18n } from 'vue-i18n'

// One catalogue per language, src/locales/<key>.json; English is the fallback for missing keys.
const catalogues = import.meta.glob('./locales/*.json', { eager: true, import: 'default' })

export const messages = Object.fromEntries(
  Object.entries(catalogues).map(([path, catalogue]) => [path.match(/([^/]+)\.json$/)[1], catalogue]),
)

export function createCatalogue(locale = 'en') {
  return createI18n({
    legacy: true,
    globalInjection: true,
    locale,
    fallbackLocale: 'en',
    messages,
    // Keys ending in "_html" are meant as markup; their placeholders are escaped.
    warnHtmlInMessage: 'off',
    escapeParameterHtml: true,
  })
}
