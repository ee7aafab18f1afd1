import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import SystemInfo from './SystemInfo.vue'

// The system page over the real store and client; the server plays the host.
const page = pageWithServer()

let wrapper
afterEach(() => {
  wrapper?.unmount()
  vi.restoreAllMocks()
})

function showPage({ plugins, tokens = {}, answers = {} }) {
  page.server.answerWith((request) => answers[request.path] ?? { json: {} })
  const store = createAppStore()
  for (const [id, record] of Object.entries(plugins)) {
    store.commit('configuration/setInstalledPlugin', { id, record })
  }
  store.commit('configuration/setTokens', tokens)
  wrapper = mount(SystemInfo, { global: { plugins: [store, createCatalogue()] } })
}

const pluginRow = (id) => wrapper.find(`.settings-plugins tr[data-plugin="${id}"]`)

describe('the system information page', () => {
  it('counts the files waiting for deletion only when deferred deletion is enabled', async () => {
    showPage({
      plugins: { 'deferred-purge': { Enabled: true } },
      answers: { '/plugins/deferred-purge/status': { json: { FilesPendingDeletion: 17 } }, '/tools/log-level': { json: 'trace' } },
    })
    await vi.waitFor(() => expect(wrapper.find('.settings-statistics').text()).toContain('# Deferred Purge plugin: Files to delete17'))
    expect(wrapper.find('.settings-verbosity .active').attributes('data-level')).toBe('trace')

    wrapper.unmount()
    showPage({
      plugins: { 'deferred-purge': { Enabled: false } },
      answers: { '/plugins/deferred-purge/status': { json: { FilesPendingDeletion: 17 } } },
    })
    await vi.waitFor(() => expect(page.server.requests.some((request) => request.path === '/tools/log-level')).toBe(true))
    expect(wrapper.find('.settings-statistics').text()).not.toContain('Deferred Purge')
    expect(page.server.requests.filter((request) => request.path === '/plugins/deferred-purge/status')).toHaveLength(1)
  })

  it.each([
    ['links need no token', {}, { viewer: 1, disabled: 0, unsafe: 0 }, true],
    ['links need a token', { RequiredForLinks: true }, { viewer: 0, disabled: 0, unsafe: 0 }, false],
  ])('offers "open" links where %s, only for enabled extensions with a web address', async (_, tokens, links, column) => {
    showPage({
      tokens,
      plugins: {
        viewer: { Enabled: true, Description: 'A viewer', Version: '1.0', RootUri: '../viewer/app/' },
        disabled: { Enabled: false, Description: 'Not set up', Version: '2.0', RootUri: '../disabled/' },
        unsafe: { Enabled: true, Description: 'Odd root', Version: '3.0', RootUri: 'javascript:alert(1)' },
      },
    })
    for (const [id, count] of Object.entries(links)) {
      expect(pluginRow(id).findAll('a').length, id).toBe(count)
    }
    expect(pluginRow('viewer').findAll('td')).toHaveLength(column ? 4 : 3)
    expect(pluginRow('disabled').findAll('s')).toHaveLength(3)
    expect(pluginRow('viewer').findAll('s')).toHaveLength(0)
  })

  it('shows an error when the host cannot be read, and keeps "default" highlighted', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    showPage({ plugins: {}, answers: { '/tools/log-level': { status: 500, json: {} }, '/statistics': { status: 500, json: {} } } })
    await vi.waitFor(() => expect(wrapper.find('.settings-failure').exists()).toBe(true))
    expect(wrapper.find('.settings-failure').text()).toBe('The settings could not be read from the server.')
    expect(wrapper.find('.settings-verbosity .active').attributes('data-level')).toBe('default')
    // Figures the host did not give are left blank: neither "undefined" nor an empty archive.
    const figures = wrapper.findAll('.settings-statistics td').map((cell) => cell.text())
    expect(figures).toEqual(['', '', '', '', ''])
  })
})
