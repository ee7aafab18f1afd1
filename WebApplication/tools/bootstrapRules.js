// Bootstrap's style sheet less the rules that cannot apply to any page of the interface. The
// sheet styles some thirty components and a few thousand utility classes, of which the interface
// uses a small part; a rule stays when every class of one of its selectors is a word of the texts
// that can put classes on a page: the interface's sources (interfaceSources.js) and the scripts
// of Bootstrap itself, which add classes of their own ("show", "modal-open", ...). The shared
// style sheet blocks the first paint, so what no page can use is not sent before it.
//
//   import 'bootstrap/dist/css/bootstrap.min.css?used-rules'
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import postcss from 'postcss'
import { interfaceSourceFiles } from './interfaceSources.js'

export const BOOTSTRAP_SHEET = 'bootstrap/dist/css/bootstrap.min.css'
export const USED_RULES_QUERY = 'used-rules'

// The class names an element must carry for a selector to match: those of ":not(...)" and of
// attribute values do not count.
export function classesOf(selector) {
  const required = selector.replace(/:not\([^()]*\)/g, '').replace(/\[[^\]]*\]/g, '[]')
  return [...required.matchAll(/\.(-?[_a-zA-Z][\w-]*)/g)].map((match) => match[1])
}

// Every word (letters, digits, "-" and "_") of the texts.
export function wordsOf(texts) {
  const words = new Set()
  for (const text of texts) {
    for (const [word] of text.matchAll(/[\w-]+/g)) {
      words.add(word)
    }
  }
  return words
}

// The sheet with the rules whose selectors name only classes of `words`; a rule with several
// selectors keeps those that do, an at-rule left empty goes too. Key frames are left alone.
export function keepRulesForWords(css, words) {
  const root = postcss.parse(css)
  root.walkRules((rule) => {
    if (rule.parent.type === 'atrule' && /keyframes$/.test(rule.parent.name)) {
      return
    }
    const selectors = rule.selectors.filter((selector) => classesOf(selector).every((name) => words.has(name)))
    if (selectors.length === 0) {
      rule.remove()
    } else if (selectors.length < rule.selectors.length) {
      rule.selectors = selectors
    }
  })
  root.walkAtRules((atRule) => {
    if (atRule.nodes && atRule.nodes.length === 0) {
      atRule.remove()
    }
  })
  return root.toString()
}

// The scripts of Bootstrap that the interface imports ("bootstrap/js/src/..."), with the modules
// they import in turn.
export function importedBootstrapScripts(applicationDir, sourceFiles) {
  const scriptsDir = join(applicationDir, 'node_modules', 'bootstrap', 'js', 'src')
  const pending = []
  for (const source of sourceFiles) {
    for (const [, path] of readFileSync(source, 'utf8').matchAll(/from\s+['"]bootstrap\/js\/src\/([^'"]+)['"]/g)) {
      pending.push(join(scriptsDir, path))
    }
  }
  const found = new Set()
  while (pending.length > 0) {
    const script = pending.pop()
    if (found.has(script)) {
      continue
    }
    found.add(script)
    for (const [, path] of readFileSync(script, 'utf8').matchAll(/from\s+['"](\.{1,2}\/[^'"]+)['"]/g)) {
      pending.push(join(dirname(script), path))
    }
  }
  return [...found]
}

// The files whose words count: the interface's sources and the Bootstrap scripts it runs.
export function classSourceFiles(applicationDir) {
  const sources = interfaceSourceFiles(applicationDir)
  return [...sources, ...importedBootstrapScripts(applicationDir, sources)]
}

// The Vite plugin that answers the query on Bootstrap's sheet.
export function bootstrapRules({ applicationDir }) {
  return {
    name: 'lumora-bootstrap-rules',
    enforce: 'pre',
    transform(code, id) {
      const [file, query] = id.split('?')
      if (query !== USED_RULES_QUERY || !file.replaceAll('\\', '/').endsWith(`/node_modules/${BOOTSTRAP_SHEET}`)) {
        return null
      }
      const files = classSourceFiles(applicationDir)
      for (const source of files) {
        this.addWatchFile(source)
      }
      return { code: keepRulesForWords(code, wordsOf(files.map((source) => readFileSync(source, 'utf8')))), map: null }
    },
  }
}
