import { beforeEach, describe, expect, it } from 'vitest'
import { applyThemeWhenKnown, linkCustomStyleSheet } from './theme.js'

// The entry page as the server sends it, with the light theme.
beforeEach(() => {
  document.documentElement.removeAttribute('style')
  document.documentElement.setAttribute('data-bs-theme', 'light')
  document.head.innerHTML = ''
})

describe('the theme', () => {
  it('waits for the style sheet that names it, then switches the colour mode', () => {
    const retries = []
    applyThemeWhenKnown(document, (again) => retries.push(again))
    expect(retries).toHaveLength(1)
    expect(document.documentElement.getAttribute('data-bs-theme')).toBe('light')

    retries.shift()()
    expect(retries).toHaveLength(1)

    document.documentElement.style.setProperty('--bootstrap-theme', ' dark ')
    retries.shift()()
    expect(retries).toHaveLength(0)
    expect(document.documentElement.getAttribute('data-bs-theme')).toBe('dark')
  })

  it("links the administrator's style sheet last in the head, relative to the page", () => {
    document.head.innerHTML = '<link rel="stylesheet" href="./assets/index.css">'
    linkCustomStyleSheet(document)
    const links = [...document.head.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute('href'))
    expect(links).toEqual(['./assets/index.css', 'customizable/custom.css'])
  })
})
