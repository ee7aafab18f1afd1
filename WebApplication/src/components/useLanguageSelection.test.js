import mitt from 'mitt'
import { beforeEach, describe, expect, it } from 'vitest'
import { createCatalogue } from '../i18n.js'
import { useLanguageSelection } from './useLanguageSelection.js'

let catalogue
let events
let messageBus

beforeEach(() => {
  localStorage.clear()
  catalogue = createCatalogue()
  messageBus = mitt()
  events = []
  messageBus.on('language-changed', (key) => events.push(key))
})

const text = (key) => catalogue.global.t(key)

describe('selecting a language', () => {
  it('switches every text, remembers the choice and announces it', async () => {
    const { select, selectedKey } = useLanguageSelection({ messageBus })
    expect(await select('fr')).toBe(true)
    expect(text('page_not_found')).toBe('Page introuvable !')
    expect(selectedKey.value).toBe('fr')
    expect(localStorage.getItem('LMA.languageKey')).toBe('fr')
    expect(events).toEqual(['fr'])
  })

  it('refuses an unknown key and changes nothing', async () => {
    const { select, selectedKey } = useLanguageSelection({ messageBus })
    expect(await select('xx')).toBe(false)
    expect(text('page_not_found')).toBe('Page not found!')
    expect(selectedKey.value).toBe(null)
    expect(localStorage.getItem('LMA.languageKey')).toBe(null)
    expect(events).toEqual([])
  })

  it('at start-up, takes a known language the browser prefers even when it is not offered', async () => {
    const { selectAtStartUp } = useLanguageSelection({ messageBus })
    const chosen = await selectAtStartUp({ AvailableLanguages: ['en', 'fr'], DefaultLanguage: null }, ['de-CH'])
    expect(chosen).toBe('de')
    expect(text('local_studies')).toBe('Alle lokalen Studien')
  })

  it('at start-up, passes over a stored key that is no language and uses the next candidate', async () => {
    localStorage.setItem('LMA.languageKey', 'klingon')
    const { selectAtStartUp } = useLanguageSelection({ messageBus })
    expect(await selectAtStartUp({ AvailableLanguages: ['en', 'fr'], DefaultLanguage: 'fr' }, ['de'])).toBe('fr')
    expect(events).toEqual(['fr'])
  })

  it('at start-up, passes over a language whose catalogue cannot be had', async () => {
    const switchTo = async (key) => {
      if (key === 'de') {
        throw new Error('offline')
      }
      catalogue.global.locale = key
    }
    const { selectAtStartUp } = useLanguageSelection({ messageBus, switchTo })
    expect(await selectAtStartUp({ AvailableLanguages: ['it', 'fr'] }, ['de-AT'])).toBe('it')
  })
})
