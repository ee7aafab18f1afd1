import { createI18n } from 'vue-i18n'
import en from './locales/en.json'

// English is compiled into the page and is the fallback for any key another language lacks; the
// other catalogues (src/locales/<key>.json) are fetched the first time their language is chosen,
// so a visitor downloads one language, not ten.
const otherCatalogues = import.meta.glob(['./locales/*.json', '!./locales/en.json'], { import: 'default' })

const loaders = Object.fromEntries(Object.entries(otherCatalogues).map(([path, load]) => [path.match(/([^/]+)\.json$/)[1], load]))

// The catalogues arrive compiled (tools/precompiledCatalogues.js), for the page carries no message
// compiler: a message with placeholders, plural forms or links as its syntax tree, a plain text as
// the text, which becomes here the tree of that one text.
const plainText = (text) => ({ t: 0, b: { t: 2, s: text, i: [{ t: 3, v: text }] } })

export function compiledMessages(tree) {
  return Object.fromEntries(
    Object.entries(tree).map(([key, value]) => {
      if (typeof value === 'string') {
        return [key, plainText(value)]
      }
      const isTree = value !== null && typeof value === 'object' && !(value.t === 0 && 'b' in value)
      return [key, isTree ? compiledMessages(value) : value]
    }),
  )
}

// The instance the application was created with, for code outside components (the tag
// translation helper, the language selection).
let current = null

export function createCatalogue() {
  current = createI18n({
    legacy: true,
    globalInjection: true,
    locale: 'en',
    fallbackLocale: 'en',
    messages: { en: compiledMessages(en) },
    // A few texts are markup (shown with v-html); values go into those through `markupValues`,
    // and into every other text as they are, for the page shows those as text.
    warnHtmlInMessage: 'off',
  })
  return current
}

const HTML_ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }

// `values` for a text shown as markup: each string written with entities, so that a value from
// outside (a host's name, a patient's) shows as text and never becomes markup. Numbers stay
// numbers, for the plural forms are chosen by the count.
export function markupValues(values) {
  return Object.fromEntries(
    Object.entries(values).map(([name, value]) => [
      name,
      typeof value === 'string' ? value.replace(/[&<>"']/g, (c) => HTML_ENTITIES[c]) : value,
    ]),
  )
}

export function currentCatalogue() {
  return current
}

// `key` in the current language, read where no component's `$t` is at hand (a computed value
// of a script); the key itself before any catalogue exists.
export function translate(key, values) {
  return current?.global.t(key, values) ?? key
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
    global.setLocaleMessage(key, compiledMessages(await load()))
  }
  global.locale = key
}
