import { describe, expect, it } from 'vitest'
import { readRepositoryFile } from './projectFiles.js'

const sheet = (name) => readRepositoryFile(`WebApplication/src/assets/css/${name}`, 'utf8')

// [property, light value, dark value]; null: not set by that sheet.
const themeProperties = [
  ['--bootstrap-theme', 'light', 'dark'],
  ['--study-even-bg-color', 'rgb(250, 250, 250)', 'rgb(55, 55, 60)'],
  ['--study-odd-bg-color', 'rgb(240, 240, 240)', 'rgb(45, 45, 50)'],
  ['--study-hover-color', 'rgb(60, 180, 255)', 'rgb(100, 98, 95)'],
  ['--study-selected-color', 'rgb(235, 235, 235)', 'rgb(40, 40, 45)'],
  ['--study-details-bg-color', 'var(--study-selected-color)', 'var(--study-selected-color)'],
  ['--study-list-remote-bg-color', 'var(--study-hover-color)', 'var(--study-hover-color)'],
  ['--series-even-bg-color', 'rgb(240, 240, 240)', 'rgb(45, 45, 50)'],
  ['--series-odd-bg-color', 'rgb(235, 235, 235)', 'rgb(35, 35, 40)'],
  ['--series-hover-color', 'var(--study-hover-color)', 'var(--study-hover-color)'],
  ['--series-selected-color', 'rgb(225, 225, 225)', 'rgb(30, 30, 35)'],
  ['--series-details-bg-color', 'var(--series-selected-color)', 'var(--series-selected-color)'],
  ['--instance-odd-bg-color', 'rgb(230, 230, 230)', 'rgb(35, 35, 40)'],
  ['--instance-even-bg-color', 'rgb(225, 225, 225)', 'rgb(30, 30, 35)'],
  ['--instance-hover-color', 'var(--study-hover-color)', 'var(--study-hover-color)'],
  ['--instance-selected-color', 'rgb(215, 215, 215)', 'rgb(20, 20, 25)'],
  ['--instance-details-bg-color', 'var(--instance-selected-color)', 'var(--instance-selected-color)'],
  ['--study-table-header-bg-color', 'var(--study-even-bg-color)', 'var(--study-even-bg-color)'],
  ['--study-table-filter-bg-color', 'rgb(220, 220, 220)', 'rgb(60, 60, 59)'],
  ['--study-table-actions-bg-color', 'var(--study-table-filter-bg-color)', 'var(--study-table-filter-bg-color)'],
  ['--table-filters-is-searching-color', '#fda90d86', '#fda90d86'],
  ['--table-filters-is-not-searching-color', 'rgb(30, 150, 255)', 'rgb(30, 150, 255)'],
  ['--details-top-margin', '25px', '25px'],
  ['--nav-bar-width', '260px', '260px'],
  ['--nav-side-color', 'rgb(255, 255, 255)', 'rgb(255, 255, 255)'],
  ['--nav-side-bg-color', '#2e353d', 'rgb(30, 36, 42)'],
  ['--nav-side-sub-bg-color', '#181c20', '#181c20'],
  ['--nav-side-selected-bg-color', '#4f5b69', '#4f5b69'],
  ['--nav-side-hover-bg-color', '#3e454d', '#3e454d'],
  ['--nav-side-submenu-color', 'rgb(255, 255, 255)', 'rgb(255, 255, 255)'],
  ['--nav-side-active-border-color', '#d19b3d', '#d19b3d'],
  ['--label-bg-color', 'rgb(10, 200, 240)', 'rgb(61, 116, 141)'],
  ['--form-placeholder-color', '#CCC', '#888'],
  ['--bs-border-color', null, 'rgb(110, 160, 200)'],
]

// The rules that take effect: selector to its declarations in order, comments removed. A
// declaration that lost its semicolon shows up as one wrong value, so the comparison below
// catches it.
function effectiveRules(css) {
  const rules = new Map()
  const withoutComments = css.replace(/\/\*[\s\S]*?\*\//g, '')
  for (const [, selector, body] of withoutComments.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    const declarations = body
      .split(';')
      .map((d) => d.trim())
      .filter(Boolean)
      .map((d) => {
        const colon = d.indexOf(':')
        return [d.slice(0, colon).trim(), d.slice(colon + 1).trim()]
      })
    rules.set(selector.trim(), [...(rules.get(selector.trim()) ?? []), ...declarations])
  }
  const rest = withoutComments.replace(/([^{}]+)\{([^{}]*)\}/g, '').trim()
  return { rules, rest }
}

const themes = [
  { file: 'defaults-light.css', column: 1, extraRules: {} },
  { file: 'defaults-dark.css', column: 2, extraRules: { '.dp__theme_dark': [['--dp-border-color', 'var(--bs-border-color)']] } },
]

describe.each(themes)('theme style sheet $file', ({ file, column, extraRules }) => {
  const { rules, rest } = effectiveRules(sheet(file))

  it('declares on :root exactly the theme properties, with their values', () => {
    const expected = themeProperties.filter((row) => row[column] !== null).map((row) => [row[0], row[column]])
    expect(Object.fromEntries(rules.get(':root'))).toEqual(Object.fromEntries(expected))
    expect(rules.get(':root')).toHaveLength(expected.length)
  })

  it('has no other rule in effect: the examples for administrators stay commented out', () => {
    expect(rest).toBe('')
    expect(Object.fromEntries([...rules].filter(([selector]) => selector !== ':root'))).toEqual(extraRules)
  })

  it('ends with the commented-out examples for administrators', () => {
    const lastComment = sheet(file)
      .trimEnd()
      .match(/\/\*((?:(?!\*\/)[\s\S])*)\*\/$/)
    expect(lastComment).not.toBeNull()
    for (const example of ['--bs-border-color', '--bs-info', '.custom-logo', 'height', '.btn-primary']) {
      expect(lastComment[1]).toContain(example)
    }
  })

  it("is accepted by the browser's style sheet parser", () => {
    const style = document.createElement('style')
    style.textContent = sheet(file)
    document.head.appendChild(style)
    const parsed = [...style.sheet.cssRules].map((rule) => rule.selectorText)
    style.remove()
    expect(parsed).toEqual([':root', ...Object.keys(extraRules)])
  })
})
