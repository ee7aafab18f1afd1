import { httpClient } from './httpClient.js'
import { hostPath } from './addressBuilding.js'

// The labels of one study.

export const getLabels = async (studyId) => (await httpClient.get(hostPath`studies/${studyId}/labels`)).data

export async function addLabel(studyId, label) {
  await httpClient.put(hostPath`studies/${studyId}/labels/${label}`, '')
  return label
}

export async function removeLabel(studyId, label) {
  await httpClient.delete(hostPath`studies/${studyId}/labels/${label}`)
  return label
}

// Waits for every request, then fails with the first failure if any: a caller that refreshes
// afterwards sees the final state.
async function settleAll(requests) {
  const outcomes = await Promise.allSettled(requests)
  const failure = outcomes.find((outcome) => outcome.status === 'rejected')
  if (failure) {
    throw failure.reason
  }
  return outcomes.map((outcome) => outcome.value)
}

// The labels that were removed.
export async function removeAllLabels(studyId) {
  const current = await getLabels(studyId)
  return settleAll(current.map((label) => removeLabel(studyId, label)))
}

// Makes the study carry exactly `labels`; true when anything was added or removed.
export async function updateLabels(studyId, labels) {
  const current = new Set(await getLabels(studyId))
  const wanted = new Set(labels)
  const toRemove = [...current].filter((label) => !wanted.has(label))
  const toAdd = [...wanted].filter((label) => !current.has(label))
  await settleAll([...toRemove.map((label) => removeLabel(studyId, label)), ...toAdd.map((label) => addLabel(studyId, label))])
  return toRemove.length + toAdd.length > 0
}
