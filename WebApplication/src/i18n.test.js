import { describe, expect, it } from 'vitest'
import { createCatalogue, switchLanguage } from './i18n.js'

describe('the message catalogue', () => {
  it('starts in English, with English only', () => {
    const catalogue = createCatalogue()
    expect(catalogue.global.locale).toBe('en')
    expect(catalogue.global.availableLocales).toEqual(['en'])
    expect(catalogue.global.t('this_patient_has_other_studies', { count: 3 })).toBe('This patient has 3 studies in total.')
  })

  it('fetches a language when it is first chosen', async () => {
    const catalogue = createCatalogue()
    await switchLanguage('uk', catalogue)
    expect(catalogue.global.locale).toBe('uk')
    expect(catalogue.global.t('page_not_found')).not.toBe('Page not found!')
  })

  it('refuses a language it has no catalogue for, and stays where it was', async () => {
    const catalogue = createCatalogue()
    await expect(switchLanguage('xx', catalogue)).rejects.toThrow()
    expect(catalogue.global.locale).toBe('en')
  })

  it('escapes values placed into texts meant as markup', () => {
    const catalogue = createCatalogue()
    const text = catalogue.global.t('remote_dicom_browsing', { source: '<img src=x onerror=alert(1)>' })
    expect(text).toContain('<strong>&lt;img src=x onerror=alert(1)&gt;</strong>')
    expect(text).not.toContain('<img')
  })
})
