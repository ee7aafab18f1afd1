import { isOpenableAddress } from '../actions/safeAddress.js'

// What the landing page does with the decoder's answer: show one of the token texts, or go to
// the address the token grants. An error code wins over an address given beside it.
const TEXT_BY_ERROR_CODE = {
  invalid: 'token.error_token_invalid_html',
  expired: 'token.error_token_expired_html',
  unknown: 'token.error_token_unknown_html',
}

export const UNKNOWN_TOKEN_TEXT = TEXT_BY_ERROR_CODE.unknown

// { textKey } or { redirectTo }.
export function tokenOutcome(answer) {
  if (answer && answer.ErrorCode !== undefined) {
    // A code we do not know still refuses the token: say so rather than stay on "being checked".
    return { textKey: TEXT_BY_ERROR_CODE[answer.ErrorCode] ?? UNKNOWN_TOKEN_TEXT }
  }
  const address = answer?.RedirectUrl
  if (isOpenableAddress(address)) {
    return { redirectTo: address }
  }
  // No address, or one that would run in the page ("javascript:", "data:", ...).
  if (address !== undefined) {
    console.error('The token decoder answered an address that is neither relative nor http(s)')
  }
  return { textKey: TEXT_BY_ERROR_CODE.invalid }
}

// Decodes the token of the page address; a failed request (no access-control extension, the
// network) refuses the token like an unknown one.
export async function decodeAddressToken(parseToken, tokenValue) {
  try {
    return tokenOutcome(await parseToken('token', tokenValue ?? null))
  } catch (error) {
    console.error('Could not decode the token:', error?.message ?? error)
    return { textKey: UNKNOWN_TOKEN_TEXT }
  }
}
