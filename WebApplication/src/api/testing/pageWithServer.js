import { afterAll, afterEach, beforeAll } from 'vitest'
import { startRecordingServer } from './recordingServer.js'

// Puts the test's page at `pagePath` on a recording server (so that the client's relative
// addresses reach it). Answers the server, with its record of requests emptied after each test.
export function pageWithServer({ pagePath = '/ui/app/index.html' } = {}) {
  const page = { server: null }
  beforeAll(async () => {
    page.server = await startRecordingServer()
    globalThis.jsdom.reconfigure({ url: page.server.origin + pagePath })
  })
  afterEach(() => page.server.reset())
  afterAll(() => page.server.close())
  return page
}

// Resolves once the server has recorded `count` requests.
export async function requestsReceived(server, count) {
  while (server.requests.length < count) {
    await new Promise((resolve) => setTimeout(resolve, 5))
  }
  return server.requests
}
