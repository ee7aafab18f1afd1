import { httpClient } from './httpClient.js'
import { hostPath } from './addressBuilding.js'
import { getResourceStudy } from './localArchive.js'

// The access-control extension's routes on the host; present only when that extension is loaded.

// Creates a token of `tokenType` granting the studies that hold the given resources, whatever
// their level. validityDuration (seconds), id and expirationDate (ISO 8601 text) are optional.
// Answers "Token" and "Url".
export async function createToken(tokenType, resourcesIds, level, validityDuration, id, expirationDate) {
  const resources = []
  for (const resourceId of resourcesIds) {
    const study = await getResourceStudy(resourceId, level)
    if (!study) {
      throw new Error(`No study holds the resource ${resourceId} at level "${level}"`)
    }
    resources.push({ MorvaneId: study.ID, DicomUid: study.MainDicomTags?.StudyInstanceUID, Level: 'study' })
  }
  const body = { Resources: resources, Type: tokenType }
  if (validityDuration !== undefined && validityDuration !== null) {
    body.ValidityDuration = validityDuration
  }
  if (expirationDate !== undefined && expirationDate !== null) {
    body.ExpirationDate = expirationDate
  }
  if (id !== undefined && id !== null) {
    body.Id = id
  }
  return (await httpClient.put(hostPath`auth/tokens/${tokenType}`, body)).data
}

// Answers "ErrorCode" or "RedirectUrl".
export async function parseToken(key, value) {
  return (await httpClient.post(hostPath`auth/tokens/decode`, { TokenKey: key, TokenValue: value })).data
}

export const getPermissionsList = async () => (await httpClient.get(hostPath`auth/settings/permissions`)).data
export const getRolesConfig = async () => (await httpClient.get(hostPath`auth/settings/roles`)).data

export async function setRolesConfig(doc) {
  await httpClient.put(hostPath`auth/settings/roles`, doc)
}
