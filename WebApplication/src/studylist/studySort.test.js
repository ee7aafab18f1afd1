import { describe, expect, it } from 'vitest'
import { nextSort, sortStudies, SortDirection } from './studySort.js'

const study = (id, { name, date, birth, description, series = 0, instances } = {}) => ({
  ID: id,
  MainDicomTags: {
    ...(date === undefined ? {} : { StudyDate: date }),
    ...(description === undefined ? {} : { StudyDescription: description }),
  },
  PatientMainDicomTags: {
    ...(name === undefined ? {} : { PatientName: name }),
    ...(birth === undefined ? {} : { PatientBirthDate: birth }),
  },
  RequestedTags: instances === undefined ? {} : { NumberOfStudyRelatedInstances: String(instances) },
  Series: Array(series).fill('s'),
})

const LIST = [
  study('a', { name: 'Müller^Jürgen', date: '20240301', birth: '19581104', description: 'CT 10', series: 2, instances: 30 }),
  study('b', { name: 'adams^zoe', date: '', birth: '19650101', description: 'CT 9', series: 10, instances: 5 }),
  study('c', { name: 'Smith^John', date: '20231231', description: '', series: 2, instances: 4 }),
  study('d', { name: '', date: '20240301', birth: '19900630', description: 'ct 9', series: 1 }),
  study('e', { name: 'Smith^John', date: '20220115', birth: '19581104', description: 'MR', series: 2, instances: 30 }),
]
// dates shown as dd/MM/yyyy must still sort as dates
const OPTIONS = { DateFormat: 'dd/MM/yyyy' }

describe('sorting the shown studies by a column', () => {
  // [column, ascending order, descending order]; empty cells last both ways, ties in list order
  it.each([
    ['PatientName', 'baced', 'ceabd'],
    ['StudyDate', 'ecadb', 'adceb'],
    ['PatientBirthDate', 'aebdc', 'dbaec'],
    ['StudyDescription', 'bdaec', 'eabdc'],
    ['seriesCount', 'daceb', 'baced'],
    ['seriesAndInstancesCount', 'dcaeb', 'baecd'],
  ])('%s: ascending %s, descending %s', (key, ascending, descending) => {
    const order = (direction) =>
      sortStudies(LIST, { key, direction }, OPTIONS)
        .map((s) => s.ID)
        .join('')
    expect(order(SortDirection.Ascending)).toBe(ascending)
    expect(order(SortDirection.Descending)).toBe(descending)
  })

  it('without a sort keeps the list as it is, and never changes the list it sorts', () => {
    const before = LIST.map((s) => s.ID)
    expect(sortStudies(LIST, null, OPTIONS)).toBe(LIST)
    sortStudies(LIST, { key: 'PatientName', direction: SortDirection.Descending }, OPTIONS)
    expect(LIST.map((s) => s.ID)).toEqual(before)
  })

  it('a click sorts ascending, the next on the same header the other way, another header ascending', () => {
    const first = nextSort(null, 'PatientName')
    expect(first).toEqual({ key: 'PatientName', direction: 'ascending' })
    const second = nextSort(first, 'PatientName')
    expect(second.direction).toBe('descending')
    expect(nextSort(second, 'PatientName').direction).toBe('ascending')
    expect(nextSort(second, 'StudyDate')).toEqual({ key: 'StudyDate', direction: 'ascending' })
  })
})
