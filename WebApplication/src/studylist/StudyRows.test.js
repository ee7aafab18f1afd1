import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { pageWithServer, requestsReceived } from '../api/testing/pageWithServer.js'
import { createAppStore } from '../store/index.js'
import { createCatalogue, switchLanguage } from '../i18n.js'
import StudyRows from './StudyRows.vue'
import { installMessageBus } from '../messageBus.js'
import { SourceType } from '../store/sourceType.js'
import { describeColumns } from './columns.js'
import { seriesAddedToStudy, seriesDeletedFromStudy } from '../messageBusEvents.js'
import { selectLabelFormat } from './selectLabel.js'

const page = pageWithServer()
const STUDY = { ID: 'st-1', MainDicomTags: { StudyInstanceUID: '1.2.3' }, Labels: [] }
const TIBER = { key: 'tiber-viewer', titleKey: 'view_in_tiber', ohifDataSource: 'dicom-web', withToken: false }

let wrapper
afterEach(() => wrapper?.unmount())

function mountRows({ quickViewer, tokens = {}, slots, studies = [STUDY], columns = [], store = createAppStore() } = {}) {
  store.commit('configuration/setTokens', tokens)
  wrapper = mount(StudyRows, {
    props: { studies, columns, withQuickViewer: true, quickViewer },
    slots,
    global: { plugins: [store, createCatalogue(), { install: installMessageBus }] },
  })
  return wrapper
}
const mountRow = ({ study = STUDY, ...rest } = {}) => mountRows({ studies: [study], ...rest })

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
    wrapper = mount(StudyRows, {
      props: { studies: [studyOf('DOE^JANE')], columns: [] },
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

describe('the rows of several studies', () => {
  // The list's records come from the store, replaced whole when one changes, as in the page.
  const studyNamed = (id, description) => ({
    ID: id,
    MainDicomTags: { StudyInstanceUID: `1.2.${id}`, StudyDescription: description },
    Labels: [],
    sourceType: SourceType.LOCAL_MORVANE,
  })
  const List = {
    components: { StudyRows },
    props: { unfoldedAtStart: Boolean },
    data: () => ({ columns: describeColumns(['StudyDescription']) }),
    template: `<table><StudyRows :studies="$store.state.studies.studies" :columns="columns" :unfolded-at-start="unfoldedAtStart">
      <template #details="{ study }"><p class="own-details">{{ study.ID }}</p></template></StudyRows></table>`,
  }
  function mountList(studies) {
    const store = createAppStore()
    store.commit(
      'studies/setStudiesIds',
      studies.map((study) => study.ID),
    )
    store.commit('studies/setStudies', studies)
    wrapper = mount(List, { global: { plugins: [store, createCatalogue(), { install: installMessageBus }] } })
    return store
  }
  const groups = () => wrapper.findAll('tbody.study-row-group')
  const shown = () =>
    groups().map((group) => ({
      text: group.find('td.study-cell').text(),
      selected: group.find('input').element.checked && group.classes().includes('study-selected'),
      unfolded: group.find('.own-details').exists() && group.classes().includes('study-unfolded'),
    }))

  it('each row keeps its own unfolding, selection and values, drawn again when they change', async () => {
    const store = mountList([studyNamed('a', 'Chest'), studyNamed('b', 'Brain')])
    await groups()[0].find('td.study-cell').trigger('click')
    expect(shown()).toEqual([
      { text: 'Chest', selected: false, unfolded: true },
      { text: 'Brain', selected: false, unfolded: false },
    ])
    await store.dispatch('studies/selectStudy', { studyId: 'b', isSelected: true })
    await flushPromises()
    expect(shown().map((row) => row.selected)).toEqual([false, true])
    store.commit('studies/addStudy', { studyId: 'a', study: studyNamed('a', 'Chest CT') })
    await flushPromises()
    expect(shown()).toEqual([
      { text: 'Chest CT', selected: false, unfolded: true },
      { text: 'Brain', selected: true, unfolded: false },
    ])
    // the address's unfolding applies to every row again, the row's own choice forgotten
    await wrapper.setProps({ unfoldedAtStart: true })
    expect(shown().map((row) => row.unfolded)).toEqual([true, true])
    await wrapper.setProps({ unfoldedAtStart: false })
    expect(shown().map((row) => row.unfolded)).toEqual([false, false])
  })

  it("reads a study's record again when a series is added to it or deleted from it, while it is listed", async () => {
    page.server.answerWith((request) =>
      request.path.startsWith('/studies/a') ? { json: studyNamed('a', 'Chest, two series') } : { json: {} },
    )
    const store = mountList([studyNamed('a', 'Chest'), studyNamed('b', 'Brain')])
    wrapper.vm.messageBus.emit(seriesAddedToStudy('a'))
    await requestsReceived(page.server, 2)
    await flushPromises()
    expect(shown().map((row) => row.text)).toEqual(['Chest, two series', 'Brain'])
    expect(page.server.requests.filter((request) => request.path.startsWith('/studies/')).length).toBe(1)

    store.commit('studies/setStudiesIds', ['b'])
    store.commit('studies/setStudies', [studyNamed('b', 'Brain')])
    await flushPromises()
    wrapper.vm.messageBus.emit(seriesDeletedFromStudy('a'))
    wrapper.vm.messageBus.emit(seriesDeletedFromStudy('b'))
    await requestsReceived(page.server, 4)
    expect(
      page.server.requests.filter((request) => request.path.startsWith('/studies/')).map((request) => request.path.split('?')[0]),
    ).toEqual(['/studies/a', '/studies/b'])
  })
})
