import { flushPromises, mount } from '@vue/test-utils'
import mitt from 'mitt'
import { afterEach, describe, expect, it, vi } from 'vitest'
import SideBar from './SideBar.vue'
import { createAppRouter } from './router.js'
import { identityProvider } from './identityProvider.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'

// The side menu over a real store, router and catalogue; the state is set through the store's
// own mutations, as the start-up load would.
async function showMenu(setUp = () => {}) {
  const store = createAppStore()
  setUp(store)
  const router = createAppRouter('/ui/app/')
  await router.push('/')
  const messageBus = mitt()
  const wrapper = mount(SideBar, {
    global: { plugins: [router, store, createCatalogue()], provide: { messageBus } },
  })
  await flushPromises()
  return { wrapper, store, messageBus }
}

const entryTexts = (wrapper) => wrapper.findAll('.side-bar-menu > li > .side-bar-entry').map((entry) => entry.text())
const options = (store, uiOptions) => store.commit('configuration/setUiOptions', uiOptions)

afterEach(() => {
  identityProvider.value = null
})

describe('entries of the side menu', () => {
  it('shows only the local studies with no option set', async () => {
    const { wrapper } = await showMenu()
    expect(entryTexts(wrapper)).toEqual([expect.stringContaining('All local Studies')])
  })

  it.each([
    { name: 'modalities need the option', uiOptions: { EnableDicomModalities: false }, modalities: ['PACS'], servers: [], shown: [] },
    { name: 'modalities need at least one modality', uiOptions: { EnableDicomModalities: true }, modalities: [], servers: [], shown: [] },
    {
      name: 'modalities with both',
      uiOptions: { EnableDicomModalities: true },
      modalities: ['PACS'],
      servers: [],
      shown: ['DICOM Modalities'],
    },
    {
      name: 'DICOMweb servers whatever sending says',
      uiOptions: { EnableSendTo: false },
      modalities: [],
      servers: ['web'],
      shown: ['DICOM-Web Servers'],
    },
  ])('$name', async ({ uiOptions, modalities, servers, shown }) => {
    const { wrapper } = await showMenu((store) => {
      options(store, uiOptions)
      store.commit('configuration/setDicomModalities', modalities)
      store.commit('configuration/setDicomWebServers', servers)
    })
    expect(entryTexts(wrapper).slice(1)).toEqual(shown)
  })

  it('counts the listed studies only while the list shows the local archive', async () => {
    const { wrapper, store } = await showMenu((s) => {
      s.commit('studies/setStatistics', { CountStudies: 12 })
      s.commit('studies/setStudiesIds', ['a', 'b'])
    })
    expect(wrapper.find('.side-bar-count').text()).toBe('2 / 12')
    store.commit('studies/setSource', { sourceType: 'dicom', remoteSource: 'PACS' })
    await flushPromises()
    expect(wrapper.find('.side-bar-count').text()).toBe('- / 12')
  })

  it('shows the server name, labels as text, and announces a click on a label', async () => {
    const { wrapper, messageBus } = await showMenu((store) => {
      options(store, { ShowMorvaneName: true })
      store.commit('configuration/setSystem', { Name: '<i>Archive</i>' })
      store.commit('labels/setLabels', ['<b>urgent</b>', 'review'])
      store.commit('studies/setLabelsFilter', ['review'])
    })
    const announced = []
    messageBus.on('filter-label-changed', (label) => announced.push(label))
    expect(wrapper.find('.side-bar-server-name').text()).toBe('<i>Archive</i>')
    const labels = wrapper.findAll('.side-bar-labels button')
    expect(labels.map((label) => label.text())).toEqual(['<b>urgent</b>', 'review'])
    expect(wrapper.find('.side-bar-labels b').exists()).toBe(false)
    expect(labels.map((label) => label.classes('active'))).toEqual([false, true])
    await labels[0].trigger('click')
    expect(announced).toEqual(['<b>urgent</b>'])
  })

  it.each([
    { name: 'no custom logo', members: { url: null, hasCustomLogo: false }, first: /morvane/, poweredBy: false },
    {
      name: 'the configured address',
      members: { url: 'https://cdn.invalid/logo.png', hasCustomLogo: true },
      first: /^https:\/\/cdn\.invalid\/logo\.png$/,
      poweredBy: true,
    },
    {
      name: "the administrator's file",
      members: { url: null, hasCustomLogo: true },
      first: /^\.\/customizable\/custom-logo$/,
      poweredBy: true,
    },
  ])('logo: $name', async ({ members, first, poweredBy }) => {
    const { wrapper } = await showMenu((store) => store.commit('configuration/setCustomLogo', members))
    const images = wrapper.findAll('.side-bar-logo img')
    expect(images[0].attributes('src')).toMatch(first)
    expect(wrapper.find('.powered-by').exists()).toBe(poweredBy)
    if (poweredBy) {
      expect(wrapper.find('.powered-by').text()).toBe('powered by')
      expect(images[1].attributes('src')).toMatch(/morvane/)
    }
  })

  it('lists my jobs once there is one', async () => {
    const { wrapper, store } = await showMenu()
    expect(wrapper.find('.side-bar-jobs').exists()).toBe(false)
    await store.dispatch('jobs/addJob', { jobId: 'j1', name: 'Send to PACS' })
    // The list comes in a chunk of its own, and each card starts following its job (this page
    // has no host: the looks fail and are only logged).
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    // (a loaded machine may take more than the usual second to fetch the chunk)
    await vi.waitFor(() => expect(wrapper.find('.side-bar-jobs').text()).toContain('Send to PACS'), { timeout: 10000 })
    expect(wrapper.find('.side-bar-jobs').text()).toContain('My jobs')
    wrapper.unmount()
    warn.mockRestore()
  })
})

describe('the profile entry', () => {
  const client = () => ({ login: vi.fn(), logout: vi.fn() })

  it('is absent without an identity provider', async () => {
    const { wrapper } = await showMenu((store) => store.commit('configuration/setUserProfile', { name: 'Ann' }))
    expect(entryTexts(wrapper).some((text) => text.includes('Ann'))).toBe(false)
  })

  it('names the user, offers the password change with its option, and logs out back to this page', async () => {
    identityProvider.value = client()
    const { wrapper } = await showMenu((store) => {
      options(store, { EnableChangePassword: true })
      store.commit('configuration/setUserProfile', { name: 'Ann' })
    })
    const entry = wrapper.findAll('.side-bar-menu > li > button').find((button) => button.text() === 'Ann')
    await entry.trigger('click')
    const buttons = entry.element.parentElement.querySelectorAll(':scope > ul button')
    expect([...buttons].map((button) => button.textContent)).toEqual(['Change password', 'Logout'])
    buttons[0].click()
    buttons[1].click()
    expect(identityProvider.value.login).toHaveBeenCalledWith({ action: 'UPDATE_PASSWORD' })
    expect(identityProvider.value.logout).toHaveBeenCalledWith({ redirectUri: window.location.href })
  })

  it('reads "Profile" for a profile without a name, and has no password change without the option', async () => {
    identityProvider.value = client()
    const { wrapper } = await showMenu((store) => store.commit('configuration/setUserProfile', {}))
    const entry = wrapper.findAll('.side-bar-menu > li > button').find((button) => button.text() === 'Profile')
    await entry.trigger('click')
    expect(entry.element.parentElement.querySelector(':scope > ul').textContent).toBe('Logout')
  })
})
