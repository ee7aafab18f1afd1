import { describe, expect, it } from 'vitest'
import { cellText } from './columns.js'

const study = (studyDate, birthDate) => ({
  MainDicomTags: { StudyDate: studyDate },
  PatientMainDicomTags: { PatientBirthDate: birthDate },
})

describe('date cells of a study row', () => {
  // the same texts come back in several formats: each answer must follow its own format
  it.each([
    ['StudyDate', study('20240131', ''), 'yyyyMMdd', '20240131'],
    ['StudyDate', study('20240131', ''), 'dd/MM/yyyy', '31/01/2024'],
    ['StudyDate', study('20240131', ''), 'yyyy-MM-dd', '2024-01-31'],
    ['PatientBirthDate', study('', '20240131'), 'dd/MM/yyyy', '31/01/2024'],
    ['StudyDate', study('20240230', ''), 'dd/MM/yyyy', ''],
    ['StudyDate', study('2024013', ''), 'dd/MM/yyyy', ''],
    ['StudyDate', study(undefined, ''), 'dd/MM/yyyy', ''],
  ])('%s of %o in %s is %j', (column, record, DateFormat, expected) => {
    expect(cellText(record, column, { DateFormat })).toBe(expected)
    expect(cellText(record, column, { DateFormat })).toBe(expected)
  })
})
