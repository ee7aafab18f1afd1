import $ from 'jquery'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { readRepositoryFile } from '../projectFiles.js'

const script = readRepositoryFile('Resources/MorvaneExplorerExtension.js', 'utf8')

// What the extension does at start-up: the root without its first and last slash.
const substituted = (root) => script.replaceAll('${LMA_BASE_URL}', root.replace(/^\/|\/$/g, ''))

// The host's interface page: jQuery plus its mobile widgets, of which the script uses the button.
function hostPage() {
  document.body.innerHTML = '<div id="lookup-result"></div><div id="after"></div>'
  $.fn.button = function () {
    return this.addClass('ui-btn')
  }
}

function showLookupPage() {
  let lookup = $('#lookup')
  if (lookup.length === 0) lookup = $('<div id="lookup">').prependTo(document.body)
  lookup.trigger('pagebeforeshow')
}

describe("script for the server's own interface", () => {
  beforeEach(hostPage)
  afterEach(() => {
    $(document).off('pagebeforeshow')
    vi.restoreAllMocks()
  })

  it('keeps no placeholder once the root is substituted', () => {
    expect(script).toContain('${LMA_BASE_URL}')
    expect(substituted('/ui/')).not.toContain('${')
  })

  it('adds the button after the lookup results of a lookup page shown after it ran, once however often shown', () => {
    new Function('$', substituted('/ui/'))($)
    showLookupPage()
    showLookupPage()
    // An id selector stops at the first match; count every element carrying the id.
    const fieldsets = $('[id="open-lma"]')
    expect(fieldsets).toHaveLength(1)
    expect(fieldsets.is('fieldset.ui-grid-b')).toBe(true)
    expect(fieldsets.prev().attr('id')).toBe('lookup-result')
    const blocks = fieldsets.children()
    expect(blocks.map((i, b) => b.className).get()).toEqual(['ui-block-a', 'ui-block-b'])
    expect(blocks.eq(0).is(':empty')).toBe(true)
    const link = blocks.eq(1).children('a')
    expect(link).toHaveLength(1)
    expect(link.text()).toBe('Open Lumora')
    expect(link.hasClass('ui-btn')).toBe(true)
    expect({
      role: link.attr('data-role'),
      href: link.attr('href'),
      icon: link.attr('data-icon'),
      theme: link.attr('data-theme'),
    }).toEqual({ role: 'button', href: '#', icon: 'forward', theme: 'a' })
  })

  it.each([
    ['/ui/', '../ui/app/index.html'],
    ['/my/lumora/', '../my/lumora/app/index.html'],
  ])("with the root %s, opens the application's entry page in a new window", (root, address) => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null)
    new Function('$', substituted(root))($)
    showLookupPage()
    $('#open-lma a').trigger('click')
    expect(open).toHaveBeenCalledTimes(1)
    expect(open.mock.calls[0][0]).toBe(address)
  })
})
