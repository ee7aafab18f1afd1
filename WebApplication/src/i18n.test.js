import { describe, expect, it } from 'vitest'
import { createCatalogue, markupValues, switchLanguage } from './i18n.js'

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

  it.each([
    ['as they are into a text', (values) => values, `The search failed: O'Brien & <b>`],
    ['escaped into a text meant as markup', markupValues, 'The search failed: O&#39;Brien &amp; &lt;b&gt;'],
  ])('puts values %s', (_name, values, expected) => {
    const catalogue = createCatalogue()
    expect(catalogue.global.t('failure.search', values({ reason: `O'Brien & <b>` }))).toBe(expected)
  })
})
