import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

const projectRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

// The build that CMake embeds when LUMORA_WEB_DIST_DIR names it; otherwise a fresh build of the
// sources into a temporary directory, removed by `dispose`.
export async function openBuiltApplication() {
  let directory = process.env.LUMORA_WEB_DIST_DIR
  let temporary = null
  if (!directory) {
    const { build } = await import('vite')
    temporary = mkdtempSync(join(tmpdir(), 'lumora-web-'))
    directory = join(temporary, 'dist')
    await build({ root: projectRoot, logLevel: 'error', build: { outDir: directory } })
  }
  return {
    directory,
    read: (relative) => readFileSync(join(directory, relative)),
    text: (relative) => readFileSync(join(directory, relative), 'utf8'),
    list: (relative) => readdirSync(join(directory, relative)),
    isDirectory: (relative) => statSync(join(directory, relative)).isDirectory(),
    dispose: () => {
      if (temporary) rmSync(temporary, { recursive: true, force: true })
    },
  }
}
