import { readFileSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

// Paths are resolved by hand: under jsdom, URL is the document's and cannot address files.
const repositoryRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..')

export const repositoryPath = (relative) => resolve(repositoryRoot, relative)
export const readRepositoryFile = (relative, encoding) => readFileSync(repositoryPath(relative), encoding)
