// The extra tags a study search must return for the configured columns and buttons, in this order.
export function requestedTagsForStudyList(uiOptions) {
  const columns = Array.isArray(uiOptions?.StudyListColumns) ? uiOptions.StudyListColumns : []
  const tags = []
  if (columns.includes('modalities')) {
    tags.push('ModalitiesInStudy')
  }
  if (columns.includes('instancesCount') || columns.includes('seriesAndInstancesCount')) {
    tags.push('NumberOfStudyRelatedInstances')
  }
  if (columns.includes('seriesCount') || columns.includes('seriesAndInstancesCount')) {
    tags.push('NumberOfStudyRelatedSeries')
  }
  if (uiOptions?.EnableReportQuickButton === true) {
    tags.push('SOPClassesInStudy')
  }
  return tags
}
