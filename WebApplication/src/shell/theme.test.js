import { beforeEach, describe, expect, it } from 'vitest'
import { applyThemeWhenKnown, linkCustomStyleSheet } from './theme.js'

// The entry page as the server sends it, with the light theme.
beforeEach(() => {
  document.documentElement.removeAttribute('style')
  document.documentElement.setAttribute('data-bs-theme', 'light')
  document.head.innerHTML = ''
})

describe('the theme', () => {
  it.each([
    ['already there', true, true, 'dark'],
    ['named by the sheet once it has loaded', false, true, 'dark'],
    ['never named: the sheet failed to load', false, false, 'light'],
  ])('takes the theme the style sheet names: %s', (_case, before, loads, mode) => {
    const sheet = linkCustomStyleSheet(document)
    if (before) {
      document.documentElement.style.setProperty('--bootstrap-theme', ' dark ')
    }
    applyThemeWhenKnown(document, sheet)
    if (!before) {
      expect(document.documentElement.getAttribute('data-bs-theme')).toBe('light')
      if (loads) {
        document.documentElement.style.setProperty('--bootstrap-theme', ' dark ')
      }
      sheet.dispatchEvent(new Event(loads ? 'load' : 'error'))
    }
    expect(document.documentElement.getAttribute('data-bs-theme')).toBe(mode)
  })

  it("links the administrator's style sheet after every other, those of parts loaded later included, relative to the page", () => {
    document.head.innerHTML = '<link rel="stylesheet" href="./assets/index.css">'
    document.body.innerHTML = '<div id="app"></div>'
    linkCustomStyleSheet(document)
    // What the bundler's loader does for the style sheet of a part loaded later.
    const later = document.createElement('link')
    later.rel = 'stylesheet'
    later.href = './assets/later.css'
    document.head.appendChild(later)
    const links = [...document.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute('href'))
    expect(links).toEqual(['./assets/index.css', './assets/later.css', 'customizable/custom.css'])
  })
})
