// The available-labels page's state: whether users are limited to a list, and that list.

// An empty "available-labels" means no limit; the page then starts from the labels in use so that
// turning the limit on keeps what users already have.
export function loadedLabelsState(rolesDocument, labelsInUse) {
  const available = rolesDocument?.['available-labels'] ?? []
  if (available.length === 0) {
    console.log('The available-labels list in the configuration is empty, getting the list of all current labels')
    return { limited: false, labels: [...labelsInUse].sort() }
  }
  return { limited: true, labels: [...available] }
}

export function labelsChanged(loaded, edited) {
  if (loaded.limited !== edited.limited || loaded.labels.length !== edited.labels.length) {
    return true
  }
  return loaded.labels.some((label, index) => label !== edited.labels[index])
}

// The list with the label added, sorted; unchanged for an empty or already listed label.
export function withLabel(labels, label) {
  if (label === '' || labels.includes(label)) {
    return labels
  }
  return [...labels, label].sort()
}

// The fresh roles document with only its "available-labels" replaced.
export function documentWithLabels(freshDocument, edited) {
  return { ...freshDocument, 'available-labels': edited.limited ? [...edited.labels] : [] }
}
