// The browser tests' OpenID Connect provider, run on its own for a demo with login:
//
//   node tools/identity-provider.js USERS.json PORT APPLICATION_URL...
//
// USERS.json: [{ "username", "password", "role", "name" }]. It listens on 127.0.0.1:PORT until
// it is stopped (Ctrl+C or SIGTERM), and lets the pages under each APPLICATION_URL log in. What
// it prints is the settings the dev host and the extension need.
import { readFileSync } from 'node:fs'
import process from 'node:process'
import { startIdentityProvider } from '../e2e/support/identityProvider.js'

const [usersFile, port, ...applications] = process.argv.slice(2)
if (!usersFile || !port || applications.length === 0) {
  console.error('usage: node tools/identity-provider.js USERS.json PORT APPLICATION_URL...')
  process.exit(1)
}

const provider = await startIdentityProvider({ users: JSON.parse(readFileSync(usersFile, 'utf8')), port: Number(port) })
for (const application of applications) {
  provider.allowApplication(application)
}
console.log(`identity provider: ${provider.issuer}`)

const stop = async () => {
  await provider.stop()
  process.exit(0)
}
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, stop)
}
// It also goes when whoever started it has gone.
const parent = process.ppid
setInterval(() => {
  try {
    process.kill(parent, 0)
  } catch {
    stop()
  }
}, 2000).unref()
