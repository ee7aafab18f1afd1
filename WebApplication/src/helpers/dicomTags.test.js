import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { createI18n } from 'vue-i18n'
import { attachTagCatalogue, isDateTag, setTranslateDicomTags, translateDicomTag } from './dicomTags.js'

const messages = {
  en: { dicom_tags: { PatientName: 'Patient name', StudyDate: 'Study date' } },
  fr: { dicom_tags: { PatientName: 'Nom du patient' } },
}

describe.each([
  ['legacy', true],
  ['composition', false],
])('DICOM tag names with a %s catalogue', (_kind, legacy) => {
  let i18n
  beforeEach(() => {
    i18n = createI18n({ legacy, locale: 'en', fallbackLocale: 'en', messages, missingWarn: false, fallbackWarn: false })
    attachTagCatalogue(i18n)
  })
  afterEach(() => setTranslateDicomTags(false))

  it('are the tag names themselves while translation is off', () => {
    expect(translateDicomTag('PatientName')).toBe('PatientName')
  })

  it.each([
    ['en', 'PatientName', 'Patient name'],
    ['fr', 'PatientName', 'Nom du patient'],
    ['fr', 'StudyDate', 'Study date'],
    ['fr', 'SeriesNumber', 'SeriesNumber'],
  ])('in %s, %s is shown as %j', (locale, tag, shown) => {
    setTranslateDicomTags(true)
    if (legacy) {
      i18n.global.locale = locale
    } else {
      i18n.global.locale.value = locale
    }
    expect(translateDicomTag(tag)).toBe(shown)
  })
})

describe('date tags', () => {
  it.each([
    ['StudyDate', true],
    ['PatientBirthDate', true],
    ['SeriesDate', true],
    ['AcquisitionDate', true],
    ['ContentDate', true],
    ['StudyTime', false],
    ['studydate', false],
  ])('%s: %s', (tag, isDate) => {
    expect(isDateTag(tag)).toBe(isDate)
  })
})
