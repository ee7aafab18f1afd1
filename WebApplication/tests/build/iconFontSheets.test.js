import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { ICON_SHEETS, cutIconSheet, iconNamesIn } from '../../tools/iconFontSheets.js'
import { interfaceSourceFiles } from '../../tools/interfaceSources.js'
import { openBuiltApplication } from './builtApplication.js'

const projectRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

// A sheet laid out as the icon packages lay theirs: a font face, base rules (one of them on
// ::before too), a glyph rule with two aliases, and rules that look like glyphs but do more.
const SHEET = `
@font-face { font-family: "icons"; src: url("./fonts/icons.woff2") format("woff2"); }
.ic::before, [class^="ic-"]::before { font-family: icons !important; }
.ic-spin { animation: spin 2s infinite linear; }
@keyframes spin { to { transform: rotate(360deg); } }
.ic-eye::before { content: "\\f101"; }
.ic-trash-can:before, .ic-trash-alt:before { content: "\\f102"; }
.ic-wide::before { content: "\\f103"; width: 2em; }
.ic-star::before, .other-star::before { content: "\\f104"; }
@media print { .ic { color: black; } }
`

const selectorsOf = (css) =>
  [...css.matchAll(/([^{}]+)\{/g)]
    .map((match) => match[1].trim())
    .flatMap((text) => (text.startsWith('@') ? [text] : text.split(',').map((part) => part.trim())))

describe('cutting an icon sheet', () => {
  const cases = [
    [
      'keeps the base rules, at-rules and the kept glyphs, narrowing an alias rule to the kept name',
      new Set(['trash-alt']),
      {},
      {
        has: ['@font-face', '.ic::before', '[class^="ic-"]::before', '.ic-spin', '@keyframes spin', '.ic-trash-alt:before', '@media print'],
        lacks: ['.ic-eye::before', '.ic-trash-can:before'],
      },
    ],
    [
      'keeps rules that draw a glyph and do more, and rules that mix in another prefix',
      new Set(),
      {},
      { has: ['.ic-wide::before', '.ic-star::before', '.other-star::before'], lacks: ['.ic-eye::before', '.ic-trash-alt:before'] },
    ],
    [
      'gives the other glyphs alone, without the kept ones nor any base rule',
      new Set(['trash-alt']),
      { othersOnly: true },
      {
        has: ['.ic-eye::before', '.ic-trash-can:before'],
        lacks: ['@font-face', '.ic::before', '.ic-spin', '@keyframes spin', '.ic-trash-alt:before', '.ic-wide::before', '@media print'],
      },
    ],
  ]
  it.each(cases)('%s', (_, kept, options, { has, lacks }) => {
    const selectors = selectorsOf(cutIconSheet(SHEET, 'ic', kept, options))
    for (const selector of has) {
      expect(selectors.some((text) => text.startsWith(selector))).toBe(true)
    }
    for (const selector of lacks) {
      expect(selectors).not.toContain(selector)
    }
  })

  it('finds icon names as whole class names only', () => {
    const text = `<i class="bi bi-eye-fill"></i> icon: 'bi bi-x-lg', "fa-solid fa-shapes" abi-nothing bi-`
    expect([...iconNamesIn(text, 'bi')].sort()).toEqual(['eye-fill', 'x-lg'])
    expect([...iconNamesIn(text, 'fa')].sort()).toEqual(['shapes', 'solid'])
  })
})

// The build: the shared style sheet, which blocks the first paint, holds the glyphs the interface
// names and no other; the main page loads the others in a sheet of its own.
describe('the icon glyphs of the build', () => {
  let app
  let sharedSheet
  let otherSheet
  beforeAll(async () => {
    app = await openBuiltApplication()
    const names = app.list('assets')
    sharedSheet = app.text(`assets/${names.find((name) => /^index-[\w-]{8}\.css$/.test(name))}`)
    otherSheet = names.find((name) => /^otherIconGlyphs-[\w-]{8}\.css$/.test(name))
  })
  afterAll(() => app?.dispose())

  const glyphIn = (css, prefix, name) => new RegExp(`\\.${prefix}-${name}:{1,2}before[,{]`).test(css)

  describe.each(ICON_SHEETS)('of $file', ({ file, prefix }) => {
    const table = readFileSync(resolve(projectRoot, 'node_modules', file), 'utf8')
    const tableNames = new Set([...table.matchAll(new RegExp(`\\.${prefix}-([a-z0-9-]+):{1,2}before`, 'g'))].map((match) => match[1]))
    const named = new Set()
    for (const source of interfaceSourceFiles(projectRoot)) {
      for (const name of iconNamesIn(readFileSync(source, 'utf8'), prefix)) {
        if (tableNames.has(name)) named.add(name)
      }
    }

    it('keeps in the shared style sheet every glyph that the sources or the default configuration name', () => {
      expect(named.size).toBeGreaterThan(0)
      const missing = [...named].filter((name) => !glyphIn(sharedSheet, prefix, name))
      expect(missing).toEqual([])
    })

    it('leaves every other glyph to the sheet loaded after the first paint', () => {
      const others = [...tableNames].filter((name) => !named.has(name))
      expect(others.length).toBeGreaterThan(named.size)
      const other = app.text(`assets/${otherSheet}`)
      expect(others.filter((name) => glyphIn(sharedSheet, prefix, name))).toEqual([])
      expect(others.filter((name) => !glyphIn(other, prefix, name))).toEqual([])
    })
  })

  it('has the main page load the other glyphs, and the other pages not', () => {
    expect(otherSheet).toBeDefined()
    const entries = app.list('assets').filter((name) => /^(main|landing|retrieve)-[\w-]{8}\.js$/.test(name))
    const loading = entries.filter((name) => app.text(`assets/${name}`).includes(otherSheet))
    expect(loading.map((name) => name.split('-')[0])).toEqual(['main'])
  })
})
