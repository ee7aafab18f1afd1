// Unmounts a test's component and waits until every dialog it left open has finished closing:
// the toolkit closes a dialog over a few timer turns, and a timer firing after the test file's
// page is gone fails the whole run.
export async function unmountWithDialogs(wrapper) {
  const closing = [...document.querySelectorAll('.modal.show')].map(
    (dialog) => new Promise((done) => dialog.addEventListener('hidden.bs.modal', done, { once: true })),
  )
  wrapper?.unmount()
  await Promise.all(closing)
}
