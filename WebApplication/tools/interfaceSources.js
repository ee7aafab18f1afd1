// The texts in which the interface names the classes it puts on its pages: its components and
// scripts (tests aside), its catalogues (messages meant as markup), its entry pages and the
// default configuration, whose viewer icons show unless an administrator replaces them.
import { readdirSync } from 'node:fs'
import { join } from 'node:path'

export function interfaceSourceFiles(applicationDir) {
  const sourceDir = join(applicationDir, 'src')
  const sources = readdirSync(sourceDir, { recursive: true })
    .filter((name) => /\.(vue|js|json)$/.test(name) && !/\.test\.js$/.test(name) && !name.split(/[/\\]/).includes('testing'))
    .map((name) => join(sourceDir, name))
  const pages = readdirSync(applicationDir)
    .filter((name) => name.endsWith('.html'))
    .map((name) => join(applicationDir, name))
  return [...sources, ...pages, join(applicationDir, '..', 'Resources', 'DefaultConfiguration.json')]
}
