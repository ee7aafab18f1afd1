import { mount } from '@vue/test-utils'
import BootstrapModal from 'bootstrap/js/src/modal.js'
import { afterEach, describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { unmountWithDialogs } from './testing/unmountWithDialogs.js'
import Modal from './Modal.vue'
import { useBootstrapModal } from './useBootstrapModal.js'

let wrapper
afterEach(() => unmountWithDialogs(wrapper))

function showDialog(props, slots) {
  const host = document.createElement('section')
  document.body.appendChild(host)
  wrapper = mount(Modal, { props: { id: 'delete-study', ...props }, slots, attachTo: host })
  return wrapper
}

describe('the confirmation dialog', () => {
  it('shows its texts, the body as markup, and says "ok" only when OK is pressed', async () => {
    showDialog({
      headerText: 'Delete study?',
      bodyText: 'Sure?<br/>This action can not be undone!',
      cancelText: 'Cancel',
      okText: 'Delete',
    })
    expect(wrapper.find('.modal-title').text()).toBe('Delete study?')
    expect(wrapper.find('.modal-body br').exists()).toBe(true)
    const [cancel, ok] = wrapper.findAll('.modal-footer button')
    expect([cancel.text(), ok.text()]).toEqual(['Cancel', 'Delete'])
    await cancel.trigger('click')
    expect(wrapper.emitted('ok')).toBeUndefined()
    await ok.trigger('click')
    expect(wrapper.emitted('ok')).toHaveLength(1)
  })

  it("takes the caller's content instead of the body text", () => {
    showDialog({ bodyText: '<b>unused</b>' }, { default: '<p class="own">Patient &lt;b&gt;Doe&lt;/b&gt;</p>' })
    expect(wrapper.find('.modal-body .own').text()).toBe('Patient <b>Doe</b>')
    expect(wrapper.find('.modal-body b').exists()).toBe(false)
  })

  it('moves to the end of the page body when it opens, where the opening element finds it by id', async () => {
    showDialog({ headerText: 'Delete study?' })
    const after = document.createElement('div')
    document.body.appendChild(after)
    const dialog = document.getElementById('delete-study')
    expect(dialog.closest('section')).not.toBe(null)
    const shown = new Promise((done) => dialog.addEventListener('shown.bs.modal', done))
    BootstrapModal.getInstance(dialog).show()
    await shown
    expect(dialog.parentElement).toBe(document.body)
    expect(after.compareDocumentPosition(dialog) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy()
    after.remove()
  })

  // The toolkit ignores a hide while the dialog fades in: a quick hand's press was lost.
  it.each([
    ['Cancel', '.modal-footer .btn-secondary', undefined],
    ['OK', '.modal-footer .btn-primary', 1],
    ['the cross', '.btn-close', undefined],
  ])('closes once open when %s is pressed while it still fades in', async (_, button, oks) => {
    showDialog({ headerText: 'Delete study?', okText: 'Delete', cancelText: 'Cancel' })
    const dialog = document.getElementById('delete-study')
    const events = []
    const hidden = new Promise((done) => dialog.addEventListener('hidden.bs.modal', done))
    for (const name of ['shown.bs.modal', 'hidden.bs.modal']) {
      dialog.addEventListener(name, () => events.push(name))
    }
    BootstrapModal.getInstance(dialog).show()
    dialog.querySelector(button).click()
    await hidden
    expect(events).toEqual(['shown.bs.modal', 'hidden.bs.modal'])
    expect(wrapper.emitted('ok')?.length).toBe(oks)
  })
})

describe('a dialog driven by its own script', () => {
  const Scripted = {
    setup() {
      const element = ref(null)
      return { element, ...useBootstrapModal(element) }
    },
    template: '<div id="scripted" ref="element" class="modal fade" tabindex="-1"><div class="modal-dialog"></div></div>',
  }

  it('keeps the focus where it is while it fades in, then lets Tab move it again', async () => {
    wrapper = mount(Scripted, { attachTo: document.body })
    const dialog = document.getElementById('scripted')
    const tab = () => {
      const press = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true })
      document.body.dispatchEvent(press)
      return press.defaultPrevented
    }
    const shown = new Promise((done) => dialog.addEventListener('shown.bs.modal', done))
    wrapper.vm.show()
    expect(tab()).toBe(true)
    await shown
    expect(tab()).toBe(false)
  })

  it('closes once open when it is hidden while it still fades in', async () => {
    wrapper = mount(Scripted, { attachTo: document.body })
    const dialog = document.getElementById('scripted')
    const hidden = new Promise((done) => dialog.addEventListener('hidden.bs.modal', done))
    wrapper.vm.show()
    wrapper.vm.hide()
    await hidden
    expect(dialog.classList.contains('show')).toBe(false)
  })
})

describe('the confirmation dialog whose owner goes away', () => {
  // The owner of a deletion dialog is the deleted row: it leaves the page while the dialog fades.
  const Owner = {
    components: { Modal },
    data: () => ({ present: true }),
    template: '<section v-if="present"><Modal id="delete-series" ok-text="Delete" @ok="present = false" /></section>',
  }
  const nothingLeft = () => !document.querySelector('.modal, .modal-backdrop') && !document.body.classList.contains('modal-open')
  async function until(condition) {
    for (let tries = 0; tries < 200 && !condition(); tries++) {
      await new Promise((wake) => setTimeout(wake, 5))
    }
  }
  async function openOwner() {
    wrapper = mount(Owner, { attachTo: document.body })
    const dialog = document.getElementById('delete-series')
    const shown = new Promise((done) => dialog.addEventListener('shown.bs.modal', done))
    BootstrapModal.getInstance(dialog).show()
    return { dialog, shown }
  }

  it("finishes closing, then leaves the page with its backdrop and the body's scroll lock", async () => {
    const { dialog, shown } = await openOwner()
    await shown
    expect(document.querySelector('.modal-backdrop')).not.toBe(null)
    const hidden = new Promise((done) => dialog.addEventListener('hidden.bs.modal', done))
    dialog.querySelector('.btn-primary').click()
    await wrapper.vm.$nextTick()
    expect(wrapper.find('section').exists()).toBe(false)
    await hidden
    await until(nothingLeft)
    expect(nothingLeft()).toBe(true)
  })

  it('closes and leaves when the owner goes away while it is still opening', async () => {
    const { shown } = await openOwner()
    wrapper.vm.present = false
    await wrapper.vm.$nextTick()
    await shown
    await until(nothingLeft)
    expect(nothingLeft()).toBe(true)
  })
})
