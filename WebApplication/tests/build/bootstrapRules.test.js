import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { classesOf, keepRulesForWords, wordsOf } from '../../tools/bootstrapRules.js'
import { openBuiltApplication } from './builtApplication.js'

const SHEET = `
:root { --bs-blue: #0d6efd; }
.btn { display: inline-block; }
.btn-group > .btn:not(.dropdown-toggle) { border-radius: 0; }
.card, .btn-primary { color: blue; }
.modal.fade .modal-dialog { transform: translate(0, -50px); }
a[href$=".pdf"] { color: red; }
@media (min-width: 768px) { .d-md-none { display: none !important; } .d-md-block { display: block !important; } }
@keyframes progress-bar-stripes { 0% { background-position-x: 1rem; } }
`

const selectorsOf = (css) =>
  [...css.matchAll(/([^{}]+)\{/g)].flatMap((match) => {
    const text = match[1].trim()
    return text.startsWith('@') || text.startsWith(':root') || /^\d+%$/.test(text) ? [text] : text.split(',').map((part) => part.trim())
  })

describe('keeping the rules a page can use', () => {
  const cases = [
    [
      'a rule needs every class of one selector, but none of those under ":not"',
      'btn btn-group',
      { has: ['.btn', '.btn-group > .btn:not(.dropdown-toggle)'], lacks: ['.modal.fade .modal-dialog', '.card', '.btn-primary'] },
    ],
    ['a rule with several selectors keeps those that can match', 'btn-primary', { has: ['.btn-primary'], lacks: ['.card', '.btn'] }],
    [
      'a compound selector stays when all its classes are used',
      'modal fade modal-dialog',
      { has: ['.modal.fade .modal-dialog'], lacks: ['.btn'] },
    ],
    [
      'variables, element selectors with dotted attribute values and key frames stay; an emptied media rule goes',
      '',
      {
        has: [':root', 'a[href$=".pdf"]', '@keyframes progress-bar-stripes', '0%'],
        lacks: ['@media (min-width: 768px)', '.d-md-none'],
      },
    ],
    [
      'a media rule keeps the rules that can match',
      'd-md-block',
      { has: ['@media (min-width: 768px)', '.d-md-block'], lacks: ['.d-md-none'] },
    ],
  ]
  it.each(cases)('%s', (_, text, { has, lacks }) => {
    const selectors = selectorsOf(keepRulesForWords(SHEET, wordsOf([text])))
    for (const selector of has) {
      expect(selectors).toContain(selector)
    }
    for (const selector of lacks) {
      expect(selectors).not.toContain(selector)
    }
  })

  it('reads the classes a selector requires', () => {
    expect(classesOf('.form-floating > .form-control:not(:placeholder-shown) ~ label')).toEqual(['form-floating', 'form-control'])
    expect(classesOf('.btn-check:checked + .btn, :not(.btn-check) + .btn:active')).toEqual(['btn-check', 'btn', 'btn'])
    expect(classesOf('a[href$=".pdf"]')).toEqual([])
  })
})

describe('the Bootstrap rules of the build', () => {
  let app
  let sharedSheet
  beforeAll(async () => {
    app = await openBuiltApplication()
    sharedSheet = app.text(`assets/${app.list('assets').find((name) => /^index-[\w-]{8}\.css$/.test(name))}`)
  })
  afterAll(() => app?.dispose())

  const ruleFor = (className) => new RegExp(`\\.${className}(?![\\w-])`).test(sharedSheet)

  it('keeps the classes that only Bootstrap adds, for the dialogs the interface opens', () => {
    expect(['modal-backdrop', 'show', 'fade', 'modal-static'].filter((name) => !ruleFor(name))).toEqual([])
  })

  it('leaves out the components no page uses', () => {
    expect(['carousel', 'accordion', 'offcanvas', 'toast', 'placeholder-glow'].filter((name) => ruleFor(name))).toEqual([])
  })
})
