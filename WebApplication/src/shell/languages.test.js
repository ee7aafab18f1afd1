import { describe, expect, it } from 'vitest'
import { knownLanguages, languageCandidates, offeredLanguages } from './languages.js'

describe('languages tried at start-up, in order', () => {
  it.each([
    {
      name: 'one offered language is forced, whatever else is known',
      given: { availableLanguages: ['fr'], storedKey: 'de', defaultLanguage: 'it', browserLanguages: ['es-ES'] },
      tried: ['fr'],
    },
    {
      name: 'no offered language selects nothing',
      given: { availableLanguages: [], storedKey: 'de', defaultLanguage: 'fr', browserLanguages: ['fr'] },
      tried: [],
    },
    {
      name: 'the stored choice, then the default, then the browser, then the first offered',
      given: { availableLanguages: ['en', 'fr'], storedKey: 'ru', defaultLanguage: 'it', browserLanguages: ['de-CH', 'es'] },
      tried: ['ru', 'it', 'de', 'es', 'en'],
    },
    {
      name: 'browser preferences count by the part before the first "-"',
      given: { availableLanguages: ['en', 'fr'], storedKey: null, defaultLanguage: null, browserLanguages: ['fr-BE', 'zh-Hant-TW'] },
      tried: ['fr', 'zh', 'en'],
    },
    {
      name: 'an absent option offers every known language',
      given: { availableLanguages: undefined, storedKey: null, defaultLanguage: null, browserLanguages: [] },
      tried: ['en'],
    },
  ])('$name', ({ given, tried }) => {
    expect(languageCandidates(given)).toEqual(tried)
  })
})

describe('languages the picker lists', () => {
  it("follows the option's order and leaves out unknown keys", () => {
    expect(offeredLanguages(['fr', 'xx', 'en', 'ka']).map((l) => l.name)).toEqual(['Français', 'English', 'ქართული'])
  })

  it('lists all ten known languages when the option is absent', () => {
    expect(offeredLanguages(undefined).map((l) => l.key)).toEqual(['en', 'de', 'es', 'fr', 'it', 'ka', 'ru', 'si', 'uk', 'zh'])
    expect(knownLanguages).toHaveLength(10)
  })
})
