import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { pageWithServer } from '../api/testing/pageWithServer.js'
import { createCatalogue } from '../i18n.js'
import RolePermissions from './RolePermissions.vue'

// The permissions page over the real client; the server plays the access-control extension.
const page = pageWithServer()
const ROLES = {
  'available-labels': ['research', 'teaching'],
  roles: {
    student: { permissions: ['view'], 'authorized-labels': ['teaching'] },
    admin: { permissions: ['all', 'admin-permissions'], 'authorized-labels': ['*'] },
  },
}
const LISTED = ['all', 'view', 'delete', 'admin-permissions', 'upload']

let wrapper
afterEach(() => {
  wrapper?.unmount()
  vi.restoreAllMocks()
})

// `answers` by "METHOD /path", over the roles and the permission list.
function showPage(answers = {}) {
  const script = {
    'GET /auth/settings/roles': () => ({ json: ROLES }),
    'GET /auth/settings/permissions': () => ({ json: LISTED }),
    ...answers,
  }
  page.server.answerWith((request) => script[`${request.method} ${request.path}`]?.() ?? { json: {} })
  wrapper = mount(RolePermissions, { global: { plugins: [createCatalogue()] } })
}

const allLabels = () => wrapper.find('.role-all-labels')
const labelToggle = (label) => wrapper.find(`.role-label[data-label="${label}"]`)
const save = () => wrapper.find('.settings-save')

describe('the permissions page', () => {
  it('starts on the first role of the document, lists roles by name, and saves nothing unchanged', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    showPage()
    await vi.waitFor(() => expect(wrapper.find('.role-entry.active').exists()).toBe(true))
    expect(wrapper.findAll('.role-entry').map((entry) => entry.text())).toEqual(['admin', 'student'])
    expect(wrapper.find('.role-entry.active').text()).toBe('student')
    expect(labelToggle('teaching').attributes('aria-pressed')).toBe('true')
    expect(save().attributes('disabled')).toBeDefined()
    await wrapper.find('.role-entry[data-role="admin"]').trigger('click')
    expect(allLabels().element.checked).toBe(true)
    expect(labelToggle('research').attributes('disabled')).toBeDefined()
    expect(save().attributes('disabled')).toBeDefined()
  })

  it('every label replaces the chosen ones, and the save writes "*" over a fresh document', async () => {
    const fresh = { ...ROLES, 'available-labels': ['research', 'teaching', 'new'] }
    let reads = 0
    showPage({ 'GET /auth/settings/roles': () => ({ json: reads++ === 0 ? ROLES : fresh }) })
    await vi.waitFor(() => expect(allLabels().exists()).toBe(true))
    await allLabels().setValue(true)
    expect(labelToggle('teaching').attributes('aria-pressed')).toBe('false')
    expect(labelToggle('teaching').attributes('disabled')).toBeDefined()
    expect(save().attributes('disabled')).toBeUndefined()
    await save().trigger('click')
    await vi.waitFor(() => expect(page.server.requests.some((request) => request.method === 'PUT')).toBe(true))
    const written = page.server.requests.find((request) => request.method === 'PUT').json()
    expect(written['available-labels']).toEqual(['research', 'teaching', 'new'])
    expect(written.roles.student).toEqual({ permissions: ['view'], 'authorized-labels': ['*'] })
    expect(written.roles.admin).toEqual(ROLES.roles.admin)
  })

  it('says so when the roles cannot be read', async () => {
    showPage({ 'GET /auth/settings/roles': () => ({ status: 500, json: {} }) })
    await vi.waitFor(() => expect(wrapper.find('.settings-failure').exists()).toBe(true))
    expect(wrapper.find('.role-editor').exists()).toBe(false)
  })
})
