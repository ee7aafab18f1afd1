import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { pageWithServer, requestsReceived } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue, switchLanguage } from '../i18n.js'
import StudyRow from './StudyRow.vue'
import { installMessageBus } from '../messageBus.js'
import { SourceType } from '../store/sourceType.js'
import { describeColumns } from './columns.js'
import { selectLabelFormat } from './selectLabel.js'

const page = pageWithServer()
const STUDY = { ID: 'st-1', MainDicomTags: { StudyInstanceUID: '1.2.3' }, Labels: [] }
const TIBER = { key: 'tiber-viewer', titleKey: 'view_in_tiber', ohifDataSource: 'dicom-web', withToken: false }

let wrapper
afterEach(() => wrapper?.unmount())

function mountRow({ quickViewer, tokens = {}, slots, study = STUDY, columns = [] } = {}) {
  const store = createAppStore()
  store.commit('configuration/setTokens', tokens)
  wrapper = mount(StudyRow, {
    props: { study, columns, withQuickViewer: true, quickViewer },
    slots,
    global: { plugins: [store, createCatalogue(), { install: installMessageBus }] },
  })
  return wrapper
}

describe('the quick-viewer cell of a study row', () => {
  it.each([
    ['a plain link when no token is needed', false, 'A'],
    ['a token link when links need one', true, 'A'],
  ])('%s', (_name, withToken, tag) => {
    mountRow({ quickViewer: { ...TIBER, withToken }, tokens: { RequiredForLinks: withToken } })
    const link = wrapper.find('.quick-viewer-link')
    expect(link.element.tagName).toBe(tag)
    expect(link.attributes()).toMatchObject({
      href: '../../tiber-viewer/index.html?study=1.2.3',
      target: '_blank',
      rel: 'noopener',
      'data-viewer': 'tiber-viewer',
    })
    expect(link.attributes('title')).toBe(link.attributes('aria-label'))
    expect(link.attributes('title')).not.toBe('view_in_tiber')
  })

  it("asks for a token for the row's own study when links need one", async () => {
    page.server.answerWith((request) =>
      request.method === 'PUT' ? { json: { Token: 't', Url: 'http://127.0.0.1/never-opened' } } : { json: STUDY },
    )
    mountRow({ quickViewer: { ...TIBER, withToken: true }, tokens: { RequiredForLinks: true } })
    const click = new MouseEvent('click', { bubbles: true, cancelable: true })
    wrapper.find('.quick-viewer-link').element.dispatchEvent(click)
    expect(click.defaultPrevented).toBe(true)
    const request = (await requestsReceived(page.server, 2)).at(-1)
    expect([request.method, request.path]).toEqual(['PUT', '/auth/tokens/viewer-instant-link'])
    expect(request.json().Resources.map((resource) => resource.MorvaneId)).toEqual(['st-1'])
    await flushPromises()
  })

  it('is empty when no viewer is available', () => {
    mountRow({ quickViewer: null })
    expect(wrapper.find('td.study-cell-icon').exists()).toBe(true)
    expect(wrapper.find('td.study-cell-icon').element.children).toHaveLength(0)
  })

  it('gives the "quick-viewer" slot the study instead', () => {
    mountRow({
      quickViewer: TIBER,
      slots: { 'quick-viewer': '<template #quick-viewer="{ study }"><b class="own">{{ study.ID }}</b></template>' },
    })
    expect(wrapper.find('.quick-viewer-link').exists()).toBe(false)
    expect(wrapper.find('.own').text()).toBe('st-1')
  })
})

describe('the label badges of a study row', () => {
  // The host's list of labels is not loaded in these rows: a study's own labels show all the same.
  it.each([
    ['a local study with labels', SourceType.LOCAL_MORVANE, ['urgent', 'teaching'], ['urgent', 'teaching']],
    ['a local study without labels', SourceType.LOCAL_MORVANE, [], null],
    ['a study of a remote source', SourceType.REMOTE_DICOM, ['urgent'], null],
  ])('%s', (_name, sourceType, labels, badges) => {
    mountRow({ quickViewer: null, study: { ...STUDY, sourceType, Labels: labels } })
    const row = wrapper.find('tr.study-labels-row')
    expect(row.exists()).toBe(badges !== null)
    if (badges !== null) {
      expect(row.findAll('.study-label').map((badge) => badge.text())).toEqual(badges)
    }
  })
})

describe('unfolding a study row', () => {
  it("a click on a column's cell unfolds and folds the study; the selection box and the icon cells do not", async () => {
    mountRow({
      quickViewer: null,
      columns: describeColumns(['PatientID', 'StudyDescription']),
      study: { ...STUDY, MainDicomTags: { ...STUDY.MainDicomTags, StudyDescription: 'Chest' }, PatientMainDicomTags: { PatientID: 'P1' } },
      slots: { details: '<p class="own-details">details</p>' },
    })
    const details = () => wrapper.find('.own-details').exists()
    await wrapper.find('td.study-cell-select input').trigger('click')
    await wrapper.find('td.study-cell-icon').trigger('click')
    expect(details()).toBe(false)
    await wrapper.findAll('td.study-cell').at(1).trigger('click')
    expect(details()).toBe(true)
    expect(wrapper.find('tbody').classes()).toContain('study-unfolded')
    await wrapper.findAll('td.study-cell').at(0).trigger('click')
    expect(details()).toBe(false)
  })
})

describe('the selection box of a study row', () => {
  const studyOf = (patientName) => ({
    ID: 'st-2',
    MainDicomTags: { StudyDate: '20240105' },
    PatientMainDicomTags: { PatientName: patientName, PatientBirthDate: '19700101' },
    Labels: [],
  })
  const boxName = () => wrapper.find('td.study-cell-select input').attributes('aria-label')

  // The name is text: what the patient's name holds goes in as it is, markup and replacement
  // patterns included.
  it.each([
    ['a plain name', 'DOE^JANE', 'Select study of DOE^JANE, 20240105'],
    ['quotes and markup', `O'BRIEN^"J"<b>&`, `Select study of O'BRIEN^"J"<b>&, 20240105`],
    ['replacement patterns', "$&$1$'^X", "Select study of $&$1$'^X, 20240105"],
  ])('is named after the patient and the date, whatever the first column: %s', (_case, patientName, name) => {
    mountRow({ study: studyOf(patientName), columns: describeColumns(['PatientBirthDate', 'StudyDescription']) })
    expect(boxName()).toBe(name)
  })

  it('is named in the language chosen, also after a change', async () => {
    const catalogue = createCatalogue()
    wrapper = mount(StudyRow, {
      props: { study: studyOf('DOE^JANE'), columns: [] },
      global: { plugins: [createAppStore(), catalogue, { install: installMessageBus }] },
    })
    await switchLanguage('fr', catalogue)
    await flushPromises()
    expect(boxName()).toBe("Sélectionner l'étude de DOE^JANE, 20240105")
  })
})

describe('filling in the name of the selection boxes', () => {
  it('puts each value in its own place, whatever the order of the text and what the values hold', () => {
    const format = selectLabelFormat((key, { patient, date }) => `${key}: ${date} / ${patient} (${patient})`)
    expect(format({ patient: 'A\u0002B', date: 'D\u0001' })).toBe('select_study: D\u0001 / A\u0002B (A\u0002B)')
  })
})
