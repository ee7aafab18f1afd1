import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { createI18n } from 'vue-i18n'
import { compiledMessages, markupValues } from '../../src/i18n.js'
import { precompileCatalogue } from '../../tools/precompiledCatalogues.js'

// The page formats the catalogues compiled by the build, without a message compiler; every text
// must read as the message library reads the catalogue files as they are written.

const localesDir = join(dirname(fileURLToPath(import.meta.url)), '../../src/locales')
// Through the build's own step, as the page imports them.
const built = import.meta.glob('../../src/locales/*.json', { eager: true, import: 'default' })
const builtCatalogue = (language) => built[`../../src/locales/${language}.json`]
const writtenCatalogue = (language) => JSON.parse(readFileSync(join(localesDir, `${language}.json`), 'utf8'))

// As the application creates its catalogue (src/i18n.js).
const catalogueOf = (language, messages) =>
  createI18n({ legacy: true, locale: language, messages: { [language]: messages }, warnHtmlInMessage: 'off' }).global

function keysOf(tree, prefix = '') {
  return Object.entries(tree).flatMap(([key, value]) => (typeof value === 'string' ? [prefix + key] : keysOf(value, `${prefix}${key}.`)))
}

const valueAt = (tree, key) => key.split('.').reduce((node, part) => node[part], tree)

// Each placeholder of a text filled with a value of its own, markup included, a count with
// several plural forms in mind.
function argumentsFor(text, count) {
  const names = [...text.matchAll(/\{\s*([A-Za-z_]\w*)\s*\}/g)].map((match) => match[1])
  return Object.fromEntries(names.map((name) => [name, name === 'count' ? count : `<b>${name}</b> & 1`]))
}

describe.each(['en', 'de', 'fr', 'ru', 'uk', 'zh', 'ka'])('the %s catalogue, compiled', (language) => {
  it('gives every text as the written catalogue does, placeholders filled', () => {
    const written = writtenCatalogue(language)
    const compiled = catalogueOf(language, compiledMessages(builtCatalogue(language)))
    const reference = catalogueOf(language, written)
    const keys = keysOf(written)
    expect(keys.length).toBeGreaterThan(100)
    const differing = []
    for (const key of keys) {
      for (const count of [0, 1, 2, 5, 21]) {
        const args = argumentsFor(valueAt(written, key), count)
        const [got, want] = [compiled.t(key, args), reference.t(key, args)]
        if (got !== want) differing.push({ key, got, want })
      }
    }
    expect(differing).toEqual([])
  })

  it('is not a copy of the written texts: messages with placeholders arrive as syntax trees', () => {
    const compiled = builtCatalogue(language)
    const withPlaceholder = keysOf(writtenCatalogue(language)).find((key) => /\{\w+\}/.test(valueAt(writtenCatalogue(language), key)))
    expect(typeof valueAt(compiled, withPlaceholder)).toBe('object')
  })
})

describe('compiling messages', () => {
  const MESSAGES = {
    apples: 'no apples | one apple | {count} apples',
    basket: { label: 'Basket of @:apples' },
    braces: "{'{'}literal{'}'} and {name}",
    marked_html: 'Hello <strong>{name}</strong>',
    plain: 'Just text',
    empty: '',
  }
  const cases = [
    ['plural forms', 'apples', [{ count: 0 }, 0], 'no apples'],
    ['plural forms', 'apples', [{ count: 1 }, 1], 'one apple'],
    ['plural forms', 'apples', [{ count: 7 }, 7], '7 apples'],
    ['a linked message', 'basket.label', [{}], 'Basket of one apple'],
    ['literal braces', 'braces', [{ name: 'x' }], '{literal} and x'],
    ['an escaped value in markup', 'marked_html', [markupValues({ name: '<i>' })], 'Hello <strong>&lt;i&gt;</strong>'],
    ['a plain text', 'plain', [], 'Just text'],
    ['an empty text', 'empty', [], ''],
  ]
  const compiled = catalogueOf(
    'en',
    compiledMessages(precompileCatalogue(MESSAGES, (key, error) => expect.fail(`${key}: ${error.message}`))),
  )
  const reference = catalogueOf('en', MESSAGES)
  it.each(cases)('%s: %s', (_, key, args, text) => {
    const format = (catalogue) => (args.length === 2 ? catalogue.tc(key, args[1], args[0]) : catalogue.t(key, ...args))
    expect(format(compiled)).toBe(text)
    expect(format(reference)).toBe(text)
  })

  it('names the key of a message the compiler refuses', () => {
    const refused = []
    precompileCatalogue({ menu: { broken: 'Open {name' } }, (key) => refused.push(key))
    expect(refused).toEqual(['menu.broken'])
  })
})
