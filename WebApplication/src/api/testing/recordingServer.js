import http from 'node:http'

// A small HTTP server for the client's tests: it records every request the page's real HTTP
// client sends (method, path, query, headers, body) and answers from the test's script. It
// listens on 127.0.0.1 only, does not keep the test process alive, and is closed by the test.
// jsdom keeps the page's first origin for its requests, so the server answers the cross-origin
// preflights; those are not recorded.
export async function startRecordingServer() {
  const requests = []
  let answer = () => ({ status: 200, json: {} })
  const sockets = new Set()

  const server = http.createServer((request, response) => {
    response.setHeader('Access-Control-Allow-Origin', request.headers.origin ?? '*')
    if (request.method === 'OPTIONS') {
      response.setHeader('Access-Control-Allow-Methods', request.headers['access-control-request-method'] ?? '')
      response.setHeader('Access-Control-Allow-Headers', request.headers['access-control-request-headers'] ?? '')
      response.end()
      return
    }
    const chunks = []
    request.on('data', (chunk) => chunks.push(chunk))
    request.on('end', async () => {
      const url = new URL(request.url, 'http://127.0.0.1')
      const recorded = {
        method: request.method,
        path: url.pathname,
        query: url.search.slice(1),
        headers: request.headers,
        body: Buffer.concat(chunks).toString('utf8'),
      }
      recorded.json = () => JSON.parse(recorded.body)
      requests.push(recorded)
      let scripted
      try {
        scripted = (await answer(recorded)) ?? {}
      } catch (error) {
        scripted = { status: 500, json: { Message: `test script failed: ${error.message}` } }
      }
      const { status = 200, json = {}, text, drop = false } = scripted
      if (response.destroyed) {
        return
      }
      // A host that goes away mid-request: the connection closes without an answer.
      if (drop) {
        request.socket.destroy()
        return
      }
      response.statusCode = status
      if (text !== undefined) {
        response.setHeader('Content-Type', 'text/plain')
        response.end(text)
        return
      }
      response.setHeader('Content-Type', 'application/json')
      response.end(JSON.stringify(json))
    })
  })
  server.on('connection', (socket) => {
    sockets.add(socket)
    socket.on('close', () => sockets.delete(socket))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  server.unref()

  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    requests,
    // script(request) gives {status, json} or {status, text} (or {drop: true}), or a promise of it
    answerWith(script) {
      answer = script
    },
    reset() {
      requests.length = 0
      answer = () => ({ status: 200, json: {} })
    },
    close() {
      for (const socket of sockets) {
        socket.destroy()
      }
      return new Promise((resolve) => server.close(resolve))
    },
  }
}
