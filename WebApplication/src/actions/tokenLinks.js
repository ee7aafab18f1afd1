import * as api from '../api/index.js'
import { openableOrNull } from './safeAddress.js'

// Links that carry a short-lived access token, asked for at each click (never cached).

const HIDDEN_LINK_ID = 'hidden-link-for-tokens'

// The address with the token: the answer's "Url" when it gives one, else the link with the
// token added as a query member.
export function addressWithToken(link, answer) {
  if (answer?.Url !== undefined && answer?.Url !== null) {
    return answer.Url
  }
  return link + (link.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(answer?.Token ?? '')
}

// The page's one hidden link, created on first use, through which token addresses are opened.
function hiddenLink() {
  let element = document.getElementById(HIDDEN_LINK_ID)
  if (!element) {
    element = document.createElement('a')
    element.id = HIDDEN_LINK_ID
    element.style.display = 'none'
    element.rel = 'noopener'
    document.body.appendChild(element)
  }
  return element
}

// Opens `address` with `target` ("_blank" or "_self"); refused (and logged) unless it is
// relative or http(s). Answers whether it opened.
export function openAddress(address, target) {
  const safe = openableOrNull(address)
  if (safe === null) {
    return false
  }
  const element = hiddenLink()
  element.href = safe
  element.target = target
  element.click()
  return true
}

// tokens: "Tokens" of the configuration answer. Answers the address that was opened, or null.
// Rejects when the token cannot be created; nothing opens then.
export async function openWithToken({ tokens, link, resourcesIds, level, tokenType, validity, target }) {
  const duration = validity ?? tokens?.InstantLinksValidity
  const tokenLevel = level === 'bulk-study' || level === 'bulk' ? 'study' : level
  const answer = await api.createToken(tokenType, resourcesIds, tokenLevel, duration)
  const address = addressWithToken(link, answer)
  return openAddress(address, target) ? address : null
}
