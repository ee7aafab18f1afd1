// Where the study list takes its studies from.
export const SourceType = Object.freeze({
  LOCAL_MORVANE: 0,
  REMOTE_DICOM: 1,
  REMOTE_DICOM_WEB: 2,
})
