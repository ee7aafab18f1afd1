import { readdirSync, readFileSync } from 'node:fs'
import { dirname, join, relative } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'

// A text shown as markup (v-html) takes its values only through `markupValues`, which writes them
// with entities: a value from outside (a host's name, a count from an answer) must never become
// markup. Checked on the templates as they are written: every translation inside a v-html with
// values passes them through markupValues.
const sources = dirname(fileURLToPath(import.meta.url))

function vueFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? vueFiles(join(folder, entry.name)) : entry.name.endsWith('.vue') ? [join(folder, entry.name)] : [],
  )
}

// The arguments of each `$t(...)` call in `expression`, split at its top-level commas.
function translationArguments(expression) {
  const calls = []
  for (let start = expression.indexOf('$t('); start !== -1; start = expression.indexOf('$t(', start + 3)) {
    const args = []
    let depth = 0
    let quote = null
    let current = ''
    for (let i = start + 3; i < expression.length; i++) {
      const c = expression[i]
      if (quote) {
        quote = c === quote && expression[i - 1] !== '\\' ? null : quote
      } else if (c === "'" || c === '`' || c === '"') {
        quote = c
      } else if ('([{'.includes(c)) {
        depth++
      } else if (')]}'.includes(c)) {
        if (depth === 0) {
          args.push(current.trim())
          break
        }
        depth--
      } else if (c === ',' && depth === 0) {
        args.push(current.trim())
        current = ''
        continue
      }
      current += c
    }
    calls.push(args)
  }
  return calls
}

describe('translations shown as markup', () => {
  it.each([
    ["$t('a_html')", [["'a_html'"]]],
    ['$t(key, markupValues({ count: n }))', [['key', 'markupValues({ count: n })']]],
    ["$t('a', { name: f(x, y) }) + $t(`b,c`)", [["'a'", '{ name: f(x, y) }'], ['`b,c`']]],
  ])('reads the arguments of %s', (expression, expected) => {
    expect(translationArguments(expression)).toEqual(expected)
  })

  const bindings = vueFiles(sources).flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(/v-html="([^"]*)"/g)].map((match) => [relative(sources, file), match[1]]),
  )

  it('finds the templates’ markup texts', () => {
    expect(bindings.filter(([, expression]) => expression.includes('$t(')).length).toBeGreaterThan(5)
  })

  it.each(bindings)('%s: v-html="%s" takes its values through markupValues', (_, expression) => {
    for (const args of translationArguments(expression)) {
      for (const values of args.slice(1)) {
        expect(values).toMatch(/^markupValues\(/)
      }
    }
  })
})
