import { chromium } from 'playwright-core'
import { chromiumExecutable } from './buildOutputs.js'

const flags = [
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumExecutable(), headless: true, args: flags })
}

// A page in a context of its own (own storage, own language preference), with the console and
// failed requests recorded for the test to look at.
export async function openPage(browser, { locale = 'en-US' } = {}) {
  const context = await browser.newContext({ locale })
  const page = await context.newPage()
  const consoleMessages = []
  const failedRequests = []
  page.on('console', (message) => consoleMessages.push({ type: message.type(), text: message.text() }))
  page.on('requestfailed', (request) => failedRequests.push(request.url()))
  page.on('response', (response) => {
    if (response.status() >= 400) {
      failedRequests.push(`${response.status()} ${response.url()}`)
    }
  })
  return { page, context, consoleMessages, failedRequests }
}
