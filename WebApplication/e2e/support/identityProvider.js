import { createServer } from 'node:http'
import { generateKeyPairSync, randomUUID } from 'node:crypto'
import Provider from 'oidc-provider'

// A real OpenID Connect provider (the oidc-provider package) on 127.0.0.1, laid out where a
// Keycloak client looks for a realm: {url}/realms/{realm}/protocol/openid-connect/auth, /token,
// /logout, /certs. Its access tokens are JSON Web Tokens signed with RS256 for `audience`, and
// carry the user's name ("preferred_username") and role (`roleClaim`), which the dev host reads
// once it has checked the signature against /certs. Users sign in on a plain login page of
// ours; consent is granted at once. Everything is kept in memory and ends with `stop()` (or with
// the process).
export const realm = 'lumora'
export const clientId = 'lumora-browser'
export const audience = 'urn:lumora:devhost'
export const roleClaim = 'lumora_role'

const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`)

function loginPage(uid, message) {
  return `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in to ${realm}</title></head>
<body>
  <h1>Sign in to ${realm}</h1>
  ${message ? `<p role="alert">${escapeHtml(message)}</p>` : ''}
  <form method="post" action="/realms/${realm}/interaction/${escapeHtml(uid)}/login">
    <label>Username <input name="username" autocomplete="username" autofocus></label>
    <label>Password <input name="password" type="password" autocomplete="current-password"></label>
    <button type="submit">Sign in</button>
  </form>
</body></html>`
}

async function logoutSource(ctx, form) {
  ctx.body = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Sign out</title></head>
<body>
  <h1>Sign out of ${realm}?</h1>
  ${form}
  <button type="submit" form="op.logoutForm" value="yes" name="logout">Sign out</button>
  <button type="submit" form="op.logoutForm">Stay signed in</button>
</body></html>`
}

function readForm(request) {
  return new Promise((resolve, reject) => {
    let body = ''
    request.setEncoding('utf8')
    request.on('data', (chunk) => {
      body += chunk
    })
    request.on('end', () => resolve(new URLSearchParams(body)))
    request.on('error', reject)
  })
}

// `users`: [{ username, password, role, name }]. Call `allowApplication(origin, pathPrefix)` for
// each page allowed to log in (its addresses become valid redirect and logout-return targets,
// and its origin may call the token endpoint).
export async function startIdentityProvider({ users, port }) {
  const byName = new Map(users.map((user) => [user.username, user]))
  const applications = []
  const allowed = (address) =>
    applications.some(({ origin, pathPrefix }) => typeof address === 'string' && address.startsWith(origin + pathPrefix))

  const url = `http://127.0.0.1:${port}`
  const issuer = `${url}/realms/${realm}`
  const { privateKey } = generateKeyPairSync('rsa', { modulusLength: 2048 })
  const signingKey = { ...privateKey.export({ format: 'jwk' }), kid: randomUUID(), use: 'sig', alg: 'RS256' }

  const provider = new Provider(issuer, {
    clients: [
      {
        client_id: clientId,
        token_endpoint_auth_method: 'none',
        grant_types: ['authorization_code'],
        response_types: ['code'],
        redirect_uris: ['http://127.0.0.1/'], // replaced by allowApplication's prefixes below
      },
    ],
    jwks: { keys: [signingKey] },
    cookies: { keys: [randomUUID()] },
    routes: {
      authorization: '/protocol/openid-connect/auth',
      token: '/protocol/openid-connect/token',
      userinfo: '/protocol/openid-connect/userinfo',
      end_session: '/protocol/openid-connect/logout',
      jwks: '/protocol/openid-connect/certs',
    },
    claims: { openid: ['sub'], profile: ['name', 'preferred_username'] },
    scopes: ['openid', 'profile'],
    ttl: { AccessToken: 8 * 3600, IdToken: 8 * 3600, Session: 8 * 3600, Grant: 8 * 3600, Interaction: 3600 },
    features: {
      devInteractions: { enabled: false },
      rpInitiatedLogout: { enabled: true, logoutSource },
      resourceIndicators: {
        enabled: true,
        defaultResource: () => audience,
        useGrantedResource: () => true,
        getResourceServerInfo: () => ({
          scope: 'lumora',
          audience,
          accessTokenFormat: 'jwt',
          accessTokenTTL: 8 * 3600,
          jwt: { sign: { alg: 'RS256' } },
        }),
      },
    },
    interactions: { url: (ctx, interaction) => `/realms/${realm}/interaction/${interaction.uid}` },
    async findAccount(ctx, sub) {
      const user = byName.get(sub)
      return (
        user && {
          accountId: sub,
          claims: async () => ({ sub, name: user.name ?? sub, preferred_username: sub }),
        }
      )
    },
    async extraTokenClaims(ctx, token) {
      const user = byName.get(token.accountId)
      return user ? { preferred_username: user.username, name: user.name ?? user.username, [roleClaim]: user.role } : {}
    },
    // Our one client needs no consent screen: its grant is made on the spot.
    async loadExistingGrant(ctx) {
      const grantId = ctx.oidc.result?.consent?.grantId || ctx.oidc.session.grantIdFor(ctx.oidc.client.clientId)
      if (grantId) {
        return ctx.oidc.provider.Grant.find(grantId)
      }
      const grant = new ctx.oidc.provider.Grant({ clientId: ctx.oidc.client.clientId, accountId: ctx.oidc.session.accountId })
      grant.addOIDCScope('openid profile')
      grant.addResourceScope(audience, 'lumora')
      await grant.save()
      return grant
    },
  })
  provider.Client.prototype.redirectUriAllowed = allowed
  provider.Client.prototype.postLogoutRedirectUriAllowed = allowed

  const callback = provider.callback()
  const prefix = `/realms/${realm}`
  const interactionPath = new RegExp(`^${prefix}/interaction/([^/]+)(/login)?$`)

  async function interact(request, response, match) {
    try {
      const details = await provider.interactionDetails(request, response)
      if (details.uid !== match[1]) {
        throw new Error('interaction mismatch')
      }
      if (request.method === 'POST' && match[2]) {
        const form = await readForm(request)
        const user = byName.get(form.get('username') ?? '')
        if (!user || user.password !== form.get('password')) {
          response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
          response.end(loginPage(details.uid, 'Invalid username or password.'))
          return
        }
        await provider.interactionFinished(request, response, { login: { accountId: user.username } }, { mergeWithLastSubmission: false })
        return
      }
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      response.end(loginPage(details.uid, ''))
    } catch (error) {
      response.writeHead(400, { 'Content-Type': 'text/plain; charset=utf-8' })
      response.end(`The sign-in cannot go on: ${error.message}`)
    }
  }

  const server = createServer((request, response) => {
    const match = interactionPath.exec(request.url.split('?')[0])
    if (match) {
      interact(request, response, match)
    } else if (request.url === prefix || request.url.startsWith(`${prefix}/`)) {
      // The Keycloak client calls the token endpoint with its cookies ("credentials: include"),
      // which the browser accepts only with the allowed origin named and credentials allowed;
      // the provider's own CORS answers steps aside once these headers are set.
      const origin = request.headers.origin
      if (applications.some((application) => application.origin === origin)) {
        response.setHeader('Access-Control-Allow-Origin', origin)
        response.setHeader('Access-Control-Allow-Credentials', 'true')
        response.setHeader('Vary', 'Origin')
        if (request.method === 'OPTIONS') {
          response.setHeader('Access-Control-Allow-Methods', 'GET,POST')
          response.setHeader('Access-Control-Allow-Headers', request.headers['access-control-request-headers'] ?? '')
          response.writeHead(204)
          response.end()
          return
        }
      }
      request.originalUrl = request.url
      request.url = request.url.slice(prefix.length) || '/'
      callback(request, response)
    } else {
      response.writeHead(404)
      response.end()
    }
  })
  await new Promise((resolveListen, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', resolveListen)
  })

  return {
    url,
    issuer,
    // What lumora-devhost's configuration needs to accept the provider's tokens.
    devHostSettings: { Issuer: issuer, Audience: audience, RoleClaim: roleClaim },
    // What the extension's "Keycloak" section needs to log in through it.
    keycloakSettings: { Enable: true, Url: url, Realm: realm, ClientId: clientId },
    allowApplication(applicationUrl) {
      const { origin, pathname } = new URL(applicationUrl)
      applications.push({ origin, pathPrefix: pathname })
    },
    stop: () =>
      new Promise((resolveClose) => {
        server.closeAllConnections?.()
        server.close(() => resolveClose())
      }),
  }
}
