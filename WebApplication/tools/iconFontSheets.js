// The two icon fonts' style sheets, cut in two by the build. Each sheet is a few rules every icon
// needs (the font faces, the base classes, sizes and animations) and a table of one rule per glyph
// (".bi-eye::before { content: "\f341" }"), about a thousand lines each. The interface itself shows
// a few dozen icons, so the shared style sheet, which blocks the first paint, keeps the base rules
// and the glyphs that the sources name; the other glyphs come in a sheet of their own, loaded
// after the first paint, for the icons administrators name in the configuration (ViewersIcons).
//
//   import 'bootstrap-icons/font/bootstrap-icons.css?used-icons'   base rules and used glyphs
//   import 'bootstrap-icons/font/bootstrap-icons.css?other-glyphs' every other glyph
import { readFileSync } from 'node:fs'
import postcss from 'postcss'
import { interfaceSourceFiles } from './interfaceSources.js'

// The sheets the application imports, with the class prefix of their glyphs.
export const ICON_SHEETS = [
  { file: 'bootstrap-icons/font/bootstrap-icons.css', prefix: 'bi' },
  { file: '@fortawesome/fontawesome-free/css/all.min.css', prefix: 'fa' },
]

export const USED_ICONS_QUERY = 'used-icons'
export const OTHER_GLYPHS_QUERY = 'other-glyphs'

const escapeForPattern = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')

// The icon names of a rule that draws one glyph and nothing else: every selector is
// ".PREFIX-NAME::before" (or ":before") and every declaration sets the content; null otherwise.
function glyphNames(rule, prefix) {
  const selector = new RegExp(`^\\.${escapeForPattern(prefix)}-([a-z0-9-]+)::?before$`)
  const names = rule.selectors.map((text) => text.trim().match(selector)?.[1])
  if (names.some((name) => !name)) {
    return null
  }
  const declarations = rule.nodes.filter((node) => node.type !== 'comment')
  if (declarations.length === 0 || !declarations.every((node) => node.type === 'decl' && node.prop === 'content')) {
    return null
  }
  return names
}

// Every glyph name of a sheet.
export function glyphTableNames(css, prefix) {
  const names = new Set()
  postcss.parse(css).walkRules((rule) => {
    if (rule.parent.type === 'root') {
      for (const name of glyphNames(rule, prefix) ?? []) {
        names.add(name)
      }
    }
  })
  return names
}

// The sheet without its glyph table, but for the glyphs of `kept` (a set of names); with
// `othersOnly`, the glyph rules alone, less those of `kept`. A rule naming several glyphs (aliases
// of one picture) is narrowed to the selectors of the side it goes to.
export function cutIconSheet(css, prefix, kept, { othersOnly = false } = {}) {
  const root = postcss.parse(css)
  root.each((node) => {
    if (node.type !== 'rule') {
      if (othersOnly) {
        node.remove()
      }
      return
    }
    const names = glyphNames(node, prefix)
    if (!names) {
      if (othersOnly) {
        node.remove()
      }
      return
    }
    const selectors = node.selectors.filter((_, index) => kept.has(names[index]) !== othersOnly)
    if (selectors.length === 0) {
      node.remove()
    } else {
      node.selectors = selectors
    }
  })
  return root.toString()
}

// The icon names of `prefix` that a text mentions (class names in templates, icon strings in
// scripts and in the default configuration).
export function iconNamesIn(text, prefix) {
  const mention = new RegExp(`(?<![\\w-])${escapeForPattern(prefix)}-([a-z0-9]+(?:-[a-z0-9]+)*)`, 'g')
  return new Set([...text.matchAll(mention)].map((match) => match[1]))
}

// The glyph names the interface uses, per prefix, among those a sheet's table has.
export function usedIconNames(files, prefix, table) {
  const used = new Set()
  for (const file of files) {
    for (const name of iconNamesIn(readFileSync(file, 'utf8'), prefix)) {
      if (table.has(name)) {
        used.add(name)
      }
    }
  }
  return used
}

// The Vite plugin that answers the two queries on the icon sheets.
export function iconFontSheets({ applicationDir }) {
  return {
    name: 'lumora-icon-font-sheets',
    enforce: 'pre',
    transform(code, id) {
      const [file, query] = id.split('?')
      const sheet = ICON_SHEETS.find(({ file: name }) => file.replaceAll('\\', '/').endsWith(`/node_modules/${name}`))
      if (!sheet || (query !== USED_ICONS_QUERY && query !== OTHER_GLYPHS_QUERY)) {
        return null
      }
      const files = interfaceSourceFiles(applicationDir)
      for (const source of files) {
        this.addWatchFile(source)
      }
      const used = usedIconNames(files, sheet.prefix, glyphTableNames(code, sheet.prefix))
      return { code: cutIconSheet(code, sheet.prefix, used, { othersOnly: query === OTHER_GLYPHS_QUERY }), map: null }
    },
  }
}
