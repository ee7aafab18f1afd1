import axios from 'axios'

// The one HTTP client of the page. Its default headers (the credentials, see credentials.js) are
// repeated by every request. No default Content-Type: objects go as JSON, texts and bytes as they
// are.
export const httpClient = axios.create()

// Options of a request whose body is a bare text (a log level, an identifier to look up).
export const TEXT_BODY = Object.freeze({ headers: { 'Content-Type': 'text/plain' } })

export const getData = async (address) => (await httpClient.get(address)).data

// What a failed request may show in the console: its message and status, never its configuration
// (which holds the credential headers).
export function describeRequestError(error) {
  if (axios.isCancel(error)) {
    return 'request cancelled'
  }
  const status = error?.response?.status
  const message = error?.message ?? String(error)
  return status ? `${message} (HTTP status ${status})` : message
}

export const isCancelledRequest = (error) => axios.isCancel(error)
