import { mount } from '@vue/test-utils'
import { afterAll, describe, expect, it, vi } from 'vitest'
import { createAppRouter } from './router.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import { installMessageBus } from '../messageBus.js'

// The two named views every route fills, without the root component's start-up loads.
const Views = {
  template: '<nav><router-view name="SideBarView" /></nav><main><router-view name="ContentView" /></main>',
}

async function showPath(path, uiOptions = {}) {
  const router = createAppRouter('/ui/app/')
  await router.push(path)
  await router.isReady()
  const store = createAppStore()
  store.commit('configuration/setUiOptions', uiOptions)
  const wrapper = mount(Views, {
    global: { plugins: [router, store, createCatalogue(), { install: installMessageBus }] },
  })
  return { router, wrapper }
}

// The study list starts loading its on-demand parts as soon as it shows; let that finish before
// the test page goes away, so that no module arrives after it.
afterAll(() => import('../studylist/unfoldedParts.js'))

describe('main application routes', () => {
  it.each(['/', '/index.html', '/filtered-studies?PatientName=Doe'])('shows the side menu and the study list at %s', async (path) => {
    const { wrapper } = await showPath(path)
    expect(wrapper.find('nav .side-bar').exists()).toBe(true)
    expect(wrapper.find('main .study-list').exists()).toBe(true)
    expect(wrapper.find('.alert-danger').exists()).toBe(false)
  })

  it.each([
    ['/settings', { EnableSettings: true }, '.system-info'],
    ['/settings-labels', { EnablePermissionsEdition: true }, '.available-labels'],
    ['/settings-permissions', { EnablePermissionsEdition: true }, '.role-permissions'],
  ])('shows %s only when its option is on', async (path, options, page) => {
    const off = await showPath(path)
    expect(off.router.currentRoute.value.matched[0].path).toBe(path)
    expect(off.wrapper.find('main .alert-danger').text()).toContain('Page not found!')
    expect(off.wrapper.find(page).exists()).toBe(false)
    const on = await showPath(path, options)
    await vi.waitFor(() => expect(on.wrapper.find(page).exists()).toBe(true))
    expect(on.wrapper.find('main').text()).not.toContain('Page not found!')
    expect(on.wrapper.find('nav .side-bar').exists()).toBe(true)
  })

  it('shows any other path, as text, in the not-found view', async () => {
    const { wrapper } = await showPath('/no/such/<b>page</b>?x=1')
    const alert = wrapper.find('main .alert-danger')
    expect(alert.text()).toContain('Page not found!')
    expect(alert.text()).toContain('/no/such/')
    expect(alert.find('b').exists()).toBe(false)
    expect(wrapper.find('nav .side-bar').exists()).toBe(true)
  })

  // From a not-found page the catch-all route is not entered anew, only updated.
  it.each(['/settings', '/no/such/page'])('cancels the navigation from %s to an identity-provider login response', async (from) => {
    const { router } = await showPath(from)
    const result = await router.push('/&state=abc&session_state=x&code=y')
    expect(result).toBeTruthy()
    expect(router.currentRoute.value.fullPath).toBe(from)
  })
})
