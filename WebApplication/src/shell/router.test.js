import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import App from './App.vue'
import { createAppRouter } from './router.js'
import { createCatalogue } from '../i18n.js'

async function showPath(path) {
  const router = createAppRouter('/ui/app/')
  router.push(path)
  await router.isReady()
  const wrapper = mount(App, { global: { plugins: [router, createCatalogue()] } })
  return { router, wrapper }
}

describe('main application routes', () => {
  it.each(['/', '/index.html'])('shows the side menu and the study list at %s', async (path) => {
    const { wrapper } = await showPath(path)
    expect(wrapper.find('.nav-side-menu .side-bar').exists()).toBe(true)
    expect(wrapper.find('.content .study-list').exists()).toBe(true)
    expect(wrapper.find('.alert-danger').exists()).toBe(false)
  })

  it('shows any other path, as text, in the not-found view', async () => {
    const { wrapper } = await showPath('/no/such/<b>page</b>?x=1')
    const alert = wrapper.find('.content .alert-danger')
    expect(alert.text()).toContain('Page not found!')
    expect(alert.text()).toContain('/no/such/')
    expect(alert.find('b').exists()).toBe(false)
    expect(wrapper.find('.nav-side-menu .side-bar').exists()).toBe(true)
  })
})
