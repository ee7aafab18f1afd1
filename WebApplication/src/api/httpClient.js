// The one HTTP client of the page, a small one over XMLHttpRequest. Its default headers (the
// credentials, see credentials.js) are repeated by every request. No default Content-Type:
// objects go as JSON, texts and bytes as they are.
//
// An answer is { status, data }: the body read as JSON, or its text when it is no JSON ("" when
// empty). A request fails with a RequestError: with `response` ({ status, data }) when the host
// answered with a status outside 200-299, without one when nothing answered; a request whose
// signal aborts fails with a cancellation (isCancelledRequest).

export class RequestError extends Error {
  constructor(message, { response, cancelled = false } = {}) {
    super(message)
    this.name = 'RequestError'
    this.response = response
    this.cancelled = cancelled
  }
}

export const cancelledRequest = () => new RequestError('canceled', { cancelled: true })

export const isCancelledRequest = (error) => error instanceof RequestError && error.cancelled

const ACCEPT = 'application/json, text/plain, */*'

const isPlainData = (body) =>
  typeof body !== 'object' ||
  body instanceof ArrayBuffer ||
  ArrayBuffer.isView(body) ||
  body instanceof Blob ||
  body instanceof FormData ||
  body instanceof URLSearchParams

function readBody(text) {
  if (!text) {
    return ''
  }
  try {
    return JSON.parse(text)
  } catch {
    return text
  }
}

const networkError = () => new RequestError('Network Error')

// The answer of a finished request, or its RequestError; also for a request that the page sent
// before this client was loaded (see earlyPreLogin.js).
export function answerOf(request) {
  const response = { status: request.status, data: readBody(request.responseText) }
  if (request.status >= 200 && request.status < 300) {
    return response
  }
  throw new RequestError(`Request failed with status code ${request.status}`, { response })
}

// The same for a request of which only its end is known (its "loadend"): status 0 means that
// nothing answered.
export function answerOfEndedRequest(request) {
  if (request.status === 0) {
    throw networkError()
  }
  return answerOf(request)
}

function send(method, address, body, { headers = {}, signal } = {}) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(cancelledRequest())
      return
    }
    const request = new XMLHttpRequest()
    request.open(method, address)
    const all = { Accept: ACCEPT, ...httpClient.defaults.headers.common, ...headers }
    let payload = body
    if (payload != null && !isPlainData(payload)) {
      payload = JSON.stringify(payload)
      if (!Object.keys(all).some((name) => name.toLowerCase() === 'content-type')) {
        all['Content-Type'] = 'application/json'
      }
    }
    for (const [name, value] of Object.entries(all)) {
      if (value != null) {
        request.setRequestHeader(name, value)
      }
    }
    const abort = () => request.abort()
    const settle = (outcome, value) => {
      signal?.removeEventListener('abort', abort)
      outcome(value)
    }
    signal?.addEventListener('abort', abort)
    request.onload = () => {
      try {
        settle(resolve, answerOf(request))
      } catch (error) {
        settle(reject, error)
      }
    }
    request.onerror = () => settle(reject, networkError())
    request.onabort = () => settle(reject, cancelledRequest())
    request.send(payload ?? null)
  })
}

export const httpClient = {
  defaults: { headers: { common: {} } },
  get: (address, options) => send('GET', address, undefined, options),
  delete: (address, options) => send('DELETE', address, undefined, options),
  post: (address, body, options) => send('POST', address, body, options),
  put: (address, body, options) => send('PUT', address, body, options),
}

// Options of a request whose body is a bare text (a log level, an identifier to look up).
export const TEXT_BODY = Object.freeze({ headers: { 'Content-Type': 'text/plain' } })

export const getData = async (address) => (await httpClient.get(address)).data

// What a failed request may show in the console: its message and status, never its headers
// (which hold the credentials).
export function describeRequestError(error) {
  if (isCancelledRequest(error)) {
    return 'request cancelled'
  }
  const status = error?.response?.status
  const message = error?.message ?? String(error)
  return status ? `${message} (HTTP status ${status})` : message
}
