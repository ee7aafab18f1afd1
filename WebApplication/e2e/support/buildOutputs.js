import { existsSync } from 'node:fs'
import { delimiter, dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

// The browser tests build nothing: they run what a build directory holds. LUMORA_BUILD_DIR names
// it (a relative path counts from the current directory), by default the repository's build/.
const repository = resolve(dirname(fileURLToPath(import.meta.url)), '../../..')

export const buildDirectory = process.env.LUMORA_BUILD_DIR ? resolve(process.env.LUMORA_BUILD_DIR) : join(repository, 'build')

function required(name) {
  const path = join(buildDirectory, name)
  if (!existsSync(path)) {
    throw new Error(`${path} is missing: build the project first (or set LUMORA_BUILD_DIR)`)
  }
  return path
}

export const devHostExecutable = () => required('lumora-devhost')
export const lumoraLibrary = () => required('liblumora.so')

export function sampleDataGenerator() {
  const path = join(buildDirectory, 'lumora-sample-data')
  return existsSync(path) ? path : null
}

// Debian's Chromium, or the one LUMORA_CHROMIUM names.
export function chromiumExecutable() {
  if (process.env.LUMORA_CHROMIUM) {
    return process.env.LUMORA_CHROMIUM
  }
  for (const folder of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(folder, name)
      if (folder && existsSync(candidate)) {
        return candidate
      }
    }
  }
  throw new Error('Chromium was not found on PATH: install the Debian package "chromium" or set LUMORA_CHROMIUM')
}
