import { execFile } from 'node:child_process'
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { sampleDataGenerator } from './buildOutputs.js'

const run = promisify(execFile)

// One fresh data set per test run and size, written by the project's generator; small by default,
// since the shell tests need studies to count, not volume. Null when the generator is not built.
const generated = new Map()

export function generateSampleData({ studies = 4, slices = 2, size = 32 } = {}) {
  const key = `${studies}/${slices}/${size}`
  if (!generated.has(key)) {
    generated.set(
      key,
      (async () => {
        const generator = sampleDataGenerator()
        if (!generator) {
          return null
        }
        const folder = mkdtempSync(join(tmpdir(), 'lumora-e2e-data-'))
        // the data set goes with the test process that made it
        process.once('exit', () => rmSync(folder, { recursive: true, force: true }))
        await run(generator, [folder, '--studies', String(studies), '--slices', String(slices), '--size', String(size)])
        return folder
      })(),
    )
  }
  return generated.get(key)
}

function dicomFiles(folder) {
  const found = []
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name)
    if (entry.isDirectory()) {
      found.push(...dicomFiles(path))
    } else if (entry.name.endsWith('.dcm')) {
      found.push(path)
    }
  }
  return found.sort()
}

async function send(method, url, body, headers) {
  const answer = await fetch(url, { method, body, headers: { ...headers, ...(body ? { 'Content-Type': 'application/dicom' } : {}) } })
  if (!answer.ok) {
    throw new Error(`${method} ${url} answered ${answer.status}: ${await answer.text()}`)
  }
}

// Stores the data set in the host at `baseUrl` the way a user would: through its REST API, with
// `headers` (credentials, when the host checks them). Answers the number of studies stored.
export async function loadSampleData(baseUrl, folder, headers = {}) {
  const files = dicomFiles(folder)
  for (const file of files) {
    await send('POST', `${baseUrl}/instances`, readFileSync(file), headers)
  }
  const labels = join(folder, 'labels.txt')
  if (existsSync(labels)) {
    for (const line of readFileSync(labels, 'utf8').split('\n')) {
      const [study, label] = line.trim().split(/\s+/)
      if (study && label) {
        await send('PUT', `${baseUrl}/studies/${encodeURIComponent(study)}/labels/${encodeURIComponent(label)}`, undefined, headers)
      }
    }
  }
  return readdirSync(folder, { withFileTypes: true }).filter((entry) => entry.isDirectory()).length
}
