// The interface's catalogues (src/locales/<language>.json) compiled at build time, so that the
// page carries no message compiler: a message with placeholders, plural forms or links becomes
// the syntax tree the message formatter evaluates, a plain text stays the text (the catalogue
// module turns it into a tree of one text, see src/i18n.js). A message the compiler refuses
// fails the build, naming its key.
import { baseCompile } from '@intlify/message-compiler'

const CATALOGUE = /[/\\]src[/\\]locales[/\\][\w-]+\.json$/

const isPlainText = (ast) => ast.b.t === 2 /* a message */ && typeof ast.b.s === 'string'

// The catalogue tree with each message compiled; `fail(key, error)` hears of a refused message.
export function precompileCatalogue(tree, fail, path = '') {
  return Object.fromEntries(
    Object.entries(tree).map(([key, value]) => {
      const keyPath = path ? `${path}.${key}` : key
      if (value !== null && typeof value === 'object') {
        return [key, precompileCatalogue(value, fail, keyPath)]
      }
      if (typeof value !== 'string') {
        return [key, value]
      }
      const { ast } = baseCompile(value, { jit: true, location: false, minify: true, onError: (error) => fail(keyPath, error) })
      return [key, isPlainText(ast) ? value : ast]
    }),
  )
}

// The Vite plugin: a catalogue's JSON becomes the JSON of its compiled tree, which Vite's own JSON
// step then makes a module of.
export function precompiledCatalogues() {
  return {
    name: 'lumora-precompiled-catalogues',
    enforce: 'pre',
    transform(code, id) {
      if (!CATALOGUE.test(id)) {
        return null
      }
      const compiled = precompileCatalogue(JSON.parse(code), (key, error) => this.error(`message "${key}" of ${id}: ${error.message}`))
      return { code: JSON.stringify(compiled), map: null }
    },
  }
}
