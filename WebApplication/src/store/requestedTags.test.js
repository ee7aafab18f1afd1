import { describe, expect, it } from 'vitest'
import { requestedTagsForStudyList } from './requestedTags.js'
import { createAppStore } from './index.js'

describe('tags a study search requests', () => {
  it.each([
    { columns: ['seriesAndInstancesCount'], report: false, tags: ['NumberOfStudyRelatedInstances', 'NumberOfStudyRelatedSeries'] },
    {
      columns: ['PatientName', 'modalities', 'seriesCount'],
      report: true,
      tags: ['ModalitiesInStudy', 'NumberOfStudyRelatedSeries', 'SOPClassesInStudy'],
    },
    {
      columns: ['instancesCount', 'seriesCount', 'modalities'],
      report: false,
      tags: ['ModalitiesInStudy', 'NumberOfStudyRelatedInstances', 'NumberOfStudyRelatedSeries'],
    },
    { columns: undefined, report: false, tags: [] },
  ])('columns $columns, report button $report: $tags', ({ columns, report, tags }) => {
    expect(requestedTagsForStudyList({ StudyListColumns: columns, EnableReportQuickButton: report })).toEqual(tags)
  })

  it('are derived anew each time the options are stored', () => {
    const store = createAppStore()
    store.commit('configuration/setUiOptions', { StudyListColumns: ['modalities'] })
    expect(store.state.configuration.requestedTagsForStudyList).toEqual(['ModalitiesInStudy'])
    store.commit('configuration/setUiOptions', { StudyListColumns: [] })
    expect(store.state.configuration.requestedTagsForStudyList).toEqual([])
  })
})
