import { describe, expect, it } from 'vitest'
import { getResourceTitle } from './resourceTitle.js'

const patient = { PatientID: 'P-1', PatientName: 'DOE^JANE' }
const study = { StudyID: 'S7', StudyDate: '20240105', StudyDescription: 'CT chest' }
const series = { SeriesNumber: '3', SeriesDescription: 'axial' }

describe('resource titles', () => {
  it.each([
    ['study', [patient, study, series, {}], 'P-1 | S7 | 20240105 | CT chest'],
    ['series', [patient, study, series, {}], 'P-1 | S7 | 20240105 | CT chest | 3 | axial'],
    ['instance', [patient, study, series, { '0020,0013': '12' }], '3 | axial | instance # 12'],
    ['instance', [patient, study, series, {}], '3 | axial | instance'],
    ['instance', [{}, {}, {}, undefined], 'instance'],
    ['study', [{}, { StudyDate: '20240105', StudyDescription: '' }, {}, {}], '20240105'],
    ['series', [undefined, undefined, { SeriesNumber: 0 }, undefined], '0'],
    // the instance's tags as the host gives them: records, not values
    [
      'instance',
      [patient, study, series, { '0020,0013': { Name: 'InstanceNumber', Type: 'String', Value: '12' } }],
      '3 | axial | instance # 12',
    ],
    ['instance', [{}, {}, {}, { '0020,0013': { Name: 'InstanceNumber', Type: 'Null', Value: null } }], 'instance'],
    ['series', [{ PatientID: { Type: 'String', Value: 'P-1' } }, {}, { SeriesNumber: { Type: 'Sequence', Value: [] } }, {}], 'P-1'],
  ])('%s: %j gives %j', (level, tags, title) => {
    expect(getResourceTitle(level, ...tags)).toBe(title)
  })
})
