import { flushPromises, mount } from '@vue/test-utils'
import BootstrapModal from 'bootstrap/js/src/modal.js'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { unmountWithDialogs } from '../components/testing/unmountWithDialogs.js'
import { pageWithServer, requestsReceived } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue } from '../i18n.js'
import ShareModal from './ShareModal.vue'

const page = pageWithServer()
const SHARE_TYPE = 'ravelo-app-publication'
const URL_OF = (id) => `https://viewer.example/share?token=t-${id}`

let wrapper
let writeText
beforeEach(() => {
  writeText = vi.fn(async () => {})
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true })
  // Studies st1 and st2; a token answers a link naming the studies it grants.
  page.server.answerWith((request) => {
    const study = /^\/studies\/(\w+)$/.exec(request.path)
    if (study) return { json: { ID: study[1], MainDicomTags: { StudyInstanceUID: `uid-${study[1]}` } } }
    if (request.method === 'PUT' && request.path === `/auth/tokens/${SHARE_TYPE}`) {
      return {
        json: {
          Token: 't',
          Url: URL_OF(
            request
              .json()
              .Resources.map((resource) => resource.MorvaneId)
              .join('-'),
          ),
        },
      }
    }
    return { status: 404, json: {} }
  })
})
afterEach(async () => {
  await unmountWithDialogs(wrapper)
  vi.restoreAllMocks()
})

// Mounts the dialog of study st1 (or of the selection st1, st2 without tags) and opens it.
async function openShare({ bulk = false } = {}) {
  const store = createAppStore()
  store.commit('configuration/setUiOptions', { ShareDurations: [0, 7, 30], DefaultShareDuration: 7 })
  store.commit('configuration/setTokens', { ShareType: SHARE_TYPE })
  store.state.studies.selectedStudiesIds = ['st1', 'st2']
  const tags = bulk ? {} : { studyMainDicomTags: { StudyDescription: 'Chest CT' }, patientMainDicomTags: { PatientName: 'Doe^Jane' } }
  wrapper = mount(ShareModal, {
    props: { id: 'share-st1', studyId: 'st1', ...tags },
    attachTo: document.body,
    global: { plugins: [store, createCatalogue()] },
  })
  const dialog = document.getElementById('share-st1')
  const shown = new Promise((done) => dialog.addEventListener('shown.bs.modal', done))
  BootstrapModal.getInstance(dialog).show()
  await shown
  return dialog
}

const button = (name) => wrapper.findAll('.modal-footer button').find((found) => found.text() === name)
const linkShown = () => wrapper.find('input[readonly]').element.value

describe('the share dialog', () => {
  it('offers the configured durations, starting at the default one', async () => {
    await openShare()
    expect(wrapper.findAll('option').map((option) => option.text())).toEqual(['never', '7 days', '30 days'])
    expect(wrapper.find('select').element.value).toBe('7')
    expect(wrapper.find('.modal-title').text()).toContain('Share study')
    expect(linkShown()).toBe('')
  })

  it.each([
    ['never', '0', 0],
    ['a week', '7', 7 * 24 * 3600],
    ['a month', '30', 30 * 24 * 3600],
  ])('asks a share token valid for %s, shows its link and copies it on closing', async (_, days, seconds) => {
    const dialog = await openShare()
    await wrapper.find('select').setValue(days)
    await button('Share').trigger('click')
    const [request] = await requestsReceived(page.server, 2).then((all) => all.filter((found) => found.method === 'PUT'))
    expect(request.path).toBe(`/auth/tokens/${SHARE_TYPE}`)
    expect(request.json()).toEqual({
      Resources: [{ MorvaneId: 'st1', DicomUid: 'uid-st1', Level: 'study' }],
      Type: SHARE_TYPE,
      ValidityDuration: seconds,
    })
    await vi.waitFor(() => expect(linkShown()).toBe(URL_OF('st1')))

    const hidden = new Promise((done) => dialog.addEventListener('hidden.bs.modal', done))
    await button('Copy and close').trigger('click')
    expect(writeText).toHaveBeenCalledWith(URL_OF('st1'))
    await hidden
  })

  it('without the tags of a study shares the selected studies', async () => {
    await openShare({ bulk: true })
    expect(wrapper.find('.modal-title').text()).toBe('Share 2 studies')
    await button('Share').trigger('click')
    await vi.waitFor(() => expect(linkShown()).toBe(URL_OF('st1-st2')))
    const put = page.server.requests.find((request) => request.method === 'PUT')
    expect(put.json().Resources.map((resource) => resource.DicomUid)).toEqual(['uid-st1', 'uid-st2'])
  })

  it('forgets the link when the duration changes or the dialog opens again', async () => {
    const dialog = await openShare()
    await button('Share').trigger('click')
    await vi.waitFor(() => expect(linkShown()).toBe(URL_OF('st1')))
    await wrapper.find('select').setValue('30')
    expect(linkShown()).toBe('')
    expect(button('Share').exists()).toBe(true)

    await button('Share').trigger('click')
    await vi.waitFor(() => expect(linkShown()).toBe(URL_OF('st1')))
    const modal = BootstrapModal.getInstance(dialog)
    await new Promise((done) => {
      dialog.addEventListener('hidden.bs.modal', done, { once: true })
      modal.hide()
    })
    await new Promise((done) => {
      dialog.addEventListener('shown.bs.modal', done, { once: true })
      modal.show()
    })
    await flushPromises()
    expect(linkShown()).toBe('')
    expect(wrapper.find('select').element.value).toBe('7')
  })

  it('shows no link when the token is refused', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {})
    page.server.answerWith((request) =>
      request.method === 'PUT'
        ? { status: 403, json: { Message: 'not allowed' } }
        : { json: { ID: 'st1', MainDicomTags: { StudyInstanceUID: 'uid-st1' } } },
    )
    await openShare()
    await button('Share').trigger('click')
    await vi.waitFor(() => expect(logged).toHaveBeenCalled())
    await flushPromises()
    expect(linkShown()).toBe('')
    expect(button('Share').attributes('disabled')).toBeUndefined()
  })
})
