// What a failed request says to its caller: the HTTP status of the answer (null when no answer
// came at all: network failure, host down) and the host's "Message" when its answer has one.
export function requestFailure(error) {
  const response = error?.response
  const message = response?.data?.Message
  return {
    status: response?.status ?? null,
    message: typeof message === 'string' && message !== '' ? message : null,
  }
}

export const NETWORK_ERROR_MESSAGE = 'network error'

// The same as one line for a user: the host's reason for a refusal (a status from 400 to 499),
// else "error" and the status, or "network error" when nothing answered.
export function requestFailureMessage(error) {
  const { status, message } = requestFailure(error)
  if (status === null) {
    return NETWORK_ERROR_MESSAGE
  }
  if (status >= 400 && status <= 499 && message) {
    return message
  }
  return `error ${status}`
}
