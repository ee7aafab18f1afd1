import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { h } from 'vue'
import { createCatalogue, markupValues } from './i18n.js'
import { createAppStore } from './store/index.js'
import { unmountWithDialogs } from './components/testing/unmountWithDialogs.js'
import StudyListStatus from './studylist/StudyListStatus.vue'
import FailureNotices from './notices/FailureNotices.vue'
import { notices, noticeFailure } from './notices/failureNotices.js'
import AddSeriesModal from './modify/AddSeriesModal.vue'

// Values with every character that markup gives a meaning to.
const ODD = `O'Brien & <b>"Co"</b>`
const SCRIPTED = '<img src=x onerror=alert(1)>'

let wrapper
afterEach(async () => {
  await unmountWithDialogs(wrapper)
  wrapper = null
  notices.splice(0)
})

const plugins = () => [createAppStore(), createCatalogue()]

const STATUS = {
  isSearching: false,
  walkLoading: false,
  walkDisplaying: false,
  notShowingAll: false,
  mustEnterSearch: false,
  isEmpty: false,
}
const refusal = (message) => ({ response: { status: 400, data: { Message: message } } })

// Texts shown as text: Vue writes them as text, so a value shows exactly as it is.
describe('a value in a text shown as text', () => {
  it.each([
    [
      "a failed search's reason from the host",
      async () => mount(StudyListStatus, { props: { ...STATUS, failure: { status: 400, message: ODD } }, global: { plugins: plugins() } }),
      '.study-list-status',
      `The search failed: ${ODD}`,
    ],
    [
      'a failed send with the target and the reason',
      async () => {
        const shown = mount(FailureNotices, { global: { plugins: plugins() } })
        noticeFailure('failure.send', refusal(ODD), { target: `Tom's <PACS>` })
        await flushPromises()
        return shown
      },
      '.failure-notice',
      `Sending to Tom's <PACS> failed: ${ODD}`,
    ],
    [
      "an uploaded file's name",
      async () => {
        const shown = mount(AddSeriesModal, { props: { studyId: 'st-1' }, global: { plugins: plugins() }, attachTo: document.body })
        const input = shown.find('.add-series-file')
        Object.defineProperty(input.element, 'files', { value: [new File(['%PDF-1.4'], `${ODD}.pdf`, { type: 'application/pdf' })] })
        await input.trigger('change')
        await flushPromises()
        return shown
      },
      '.add-series-information',
      `The file ${ODD}.pdf (0.01 KB) is of pdf type.`,
    ],
  ])('%s', async (_name, show, selector, expected) => {
    wrapper = await show()
    const element = wrapper.find(selector)
    expect(element.text()).toContain(expected)
    expect(element.find('b').exists()).toBe(false)
  })
})

// Texts shown as markup (v-html): their own markup stays, a value put in through markupValues
// shows as text and creates no element.
describe('a value in a text shown as markup', () => {
  it.each([
    ['remote_dicom_browsing', 'source', 'strong'],
    ['remote_dicom_web_browsing', 'source', 'strong'],
    ['retrieve_and_view.retrieved_html', 'count', 'strong'],
    ['labels.added_labels_message_part_2_html', 'count', 'strong'],
    ['labels.cleared_labels_message_part_2_html', 'count', 'strong'],
    ['labels.removed_labels_message_part_2_html', 'count', 'strong'],
    ['modify.study_step_0_patient_has_other_studies_html', 'count', 'br'],
  ])('%s', (key, name, ownElement) => {
    const { global } = createCatalogue()
    wrapper = mount({ render: () => h('div', { innerHTML: global.t(key, markupValues({ [name]: SCRIPTED })) }) })
    expect(wrapper.find('img').exists()).toBe(false)
    expect(wrapper.find(ownElement).exists()).toBe(true)
    expect(wrapper.text()).toContain(SCRIPTED)
  })

  it('keeps a count a number, for the plural form', () => {
    expect(markupValues({ count: 3, name: ODD })).toEqual({ count: 3, name: 'O&#39;Brien &amp; &lt;b&gt;&quot;Co&quot;&lt;/b&gt;' })
  })
})
