// The study list's tag filters as the store holds them.

// The tag filters every list starts with, in this order (the address writes them in this order
// too, before those added later).
export const DEFAULT_TAG_FILTERS = Object.freeze([
  'StudyDate',
  'AccessionNumber',
  'PatientID',
  'PatientName',
  'PatientBirthDate',
  'StudyDescription',
  'StudyInstanceUID',
  'ModalitiesInStudy',
])

// The modality filter's value when no modality is checked; alone, it counts as no filter.
export const NO_MODALITY = 'NONE'
