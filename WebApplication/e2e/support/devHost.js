import { spawn } from 'node:child_process'
import { createWriteStream, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { devHostExecutable, lumoraLibrary } from './buildOutputs.js'
import { generateSampleData, loadSampleData } from './sampleData.js'

// Exit status of lumora-devhost when its port is taken (another process got it first).
const portUnavailable = 4
// A host that outlives its test run by accident still goes away.
const lifetimeSeconds = 900

// True when `port` of 127.0.0.1 (0: any) could be listened on; resolves to the port, or null.
function listenable(port) {
  return new Promise((resolvePort) => {
    const server = createServer()
    server.once('error', () => resolvePort(null))
    server.listen(port, '127.0.0.1', () => {
      const listened = server.address().port
      server.close(() => resolvePort(listened))
    })
  })
}

// The first port the kernel hands out as the local port of outgoing connections.
function firstEphemeralPort() {
  try {
    return Number(readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]) || 32768
  } catch {
    return 32768
  }
}

// A port of 127.0.0.1 that nothing listened on a moment ago (also for a host's DICOM listener).
// Chosen at random below the kernel's range for outgoing connections: a port from that range (the
// kernel's own choice for port 0) may become the local end of any connection opened meanwhile,
// and the server meant to listen on it could not.
export async function freePort() {
  const lowest = 10000
  const ephemeral = firstEphemeralPort()
  for (let attempt = 0; ephemeral > lowest + 1000 && attempt < 100; attempt++) {
    const port = await listenable(lowest + Math.floor(Math.random() * (ephemeral - lowest)))
    if (port !== null) {
      return port
    }
  }
  const port = await listenable(0)
  if (port === null) {
    throw new Error('Cannot find a free port')
  }
  return port
}

// Only a host that hangs waits that long: the wait ends as soon as the host answers, and a
// sanitizer build on a busy machine takes far longer to start than a plain one.
const startSeconds = 180

// Waits until the host says that it listens on its port (what answers there is then this host,
// not another process that took the port between its choice and the bind) and answers `url`.
// False when it exited first.
async function waitUntilAnswering(url, started, headers) {
  const deadline = Date.now() + startSeconds * 1000
  while (Date.now() < deadline) {
    if (started.exited.code !== null) {
      return false
    }
    try {
      if (started.listening() && (await fetch(url, { headers })).ok) {
        return true
      }
    } catch {
      // not accepting yet
    }
    await new Promise((wake) => setTimeout(wake, 100))
  }
  throw new Error(`lumora-devhost (pid ${started.child.pid}) did not answer ${url} within ${startSeconds} seconds`)
}

function launch(folder, configuration) {
  const configurationPath = join(folder, 'configuration.json')
  writeFileSync(configurationPath, JSON.stringify(configuration, null, 2))
  const log = createWriteStream(join(folder, 'host.log'), { flags: 'a' })
  // --exit-with-parent: the host stops by itself if this test process dies.
  const child = spawn(devHostExecutable(), ['--exit-with-parent', `--exit-after-seconds=${lifetimeSeconds}`, configurationPath], {
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  child.stdout.pipe(log)
  child.stderr.pipe(log)
  // The line by which the host says that its HTTP server listens on the port it was given.
  const marker = new RegExp(`HTTP server listening on [^\\n]*:${configuration.HttpPort}\\n`)
  let output = ''
  let listening = false
  child.stderr.on('data', (chunk) => {
    if (!listening) {
      output += chunk
      listening = marker.test(output)
    }
  })
  const exited = { code: null }
  const exit = new Promise((resolveExit) =>
    child.once('exit', (code, signal) => {
      exited.code = code ?? signal
      resolveExit()
    }),
  )
  return { child, exited, exit, listening: () => listening }
}

// Starts lumora-devhost on a free port of 127.0.0.1 with the built library, a fresh storage and
// the sample data set. `lumora` is the extension's configuration section; `host` adds or
// replaces top-level keys of the host's configuration (a function of the chosen port, when the
// configuration must name it). `headers` go with the harness's own requests (credentials of an
// administrator, with the access control on).
export async function startDevHost({ lumora = {}, host = {}, sampleData = true, headers = {} } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'lumora-e2e-host-'))
  const dataFolder = sampleData ? await generateSampleData() : null
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort()
    const configuration = {
      Name: 'Lumora browser tests',
      HttpBindAddress: '127.0.0.1',
      HttpPort: port,
      StorageDirectory: join(folder, 'storage'),
      Plugins: [lumoraLibrary()],
      Lumora: lumora,
      ...(typeof host === 'function' ? host(port) : host),
    }
    let started = launch(folder, configuration)
    const baseUrl = `http://127.0.0.1:${port}`
    if (!(await waitUntilAnswering(`${baseUrl}/system`, started, headers))) {
      if (started.exited.code === portUnavailable) {
        continue
      }
      throw new Error(`lumora-devhost stopped at start-up (${started.exited.code}):\n${readFileSync(join(folder, 'host.log'), 'utf8')}`)
    }
    const studies = dataFolder ? await loadSampleData(baseUrl, dataFolder, headers) : 0
    return {
      baseUrl,
      appUrl: `${baseUrl}/ui/app/`,
      studies,
      folder,
      // Ends the host by its process id, keeping its storage, as when the server goes down.
      async interrupt() {
        if (started.exited.code === null) {
          process.kill(started.child.pid, 'SIGTERM')
          await started.exit
        }
      },
      // Starts the interrupted host again, on the same port and storage.
      async resume() {
        started = launch(folder, configuration)
        if (!(await waitUntilAnswering(`${baseUrl}/system`, started))) {
          throw new Error(`lumora-devhost did not start again (${started.exited.code}):\n${readFileSync(join(folder, 'host.log'), 'utf8')}`)
        }
      },
      // Ends the host by its process id and removes its storage.
      async stop() {
        if (started.exited.code === null) {
          process.kill(started.child.pid, 'SIGTERM')
          await started.exit
        }
        rmSync(folder, { recursive: true, force: true })
      },
    }
  }
  throw new Error('no free port could be had for lumora-devhost')
}
