import { NO_MODALITY } from '../store/studyFilters.js'

// The modality drop-down: one box per entry of the option ModalitiesFilter. Its value for the
// filter is "" when every box is checked (no filtering), "NONE" when none is, else the checked
// entries joined with a backslash in the option's order.

export function modalityFilterValue(checked, modalities) {
  const selected = modalities.filter((modality) => checked[modality] === true)
  if (selected.length === modalities.length) {
    return ''
  }
  return selected.length === 0 ? NO_MODALITY : selected.join('\\')
}

// The boxes that a filter value checks.
export function modalitySelection(value, modalities) {
  const text = value ?? ''
  const chosen = text === '' ? new Set(modalities) : new Set(text === NO_MODALITY ? [] : text.split('\\'))
  return Object.fromEntries(modalities.map((modality) => [modality, chosen.has(modality)]))
}

export const allModalities = (modalities, isChecked) => Object.fromEntries(modalities.map((modality) => [modality, isChecked]))
