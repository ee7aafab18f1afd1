import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { launchBrowser } from './support/browser.js'
import { freePort, startDevHost } from './support/devHost.js'
import { lookup, sendFromStudyList, waitForLastJob } from './support/sending.js'

// A dev host with the sample studies and the transfer accelerator, whose peer "receiver" is a
// second, empty dev host and whose peer "down" is a port where nobody listens: sending a study
// directly and through the accelerator, over real HTTP between the two hosts.

let browser
before(async () => {
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
})

describe('sending to a peer host', () => {
  let local
  let receiver
  before(async () => {
    receiver = await startDevHost({ sampleData: false })
    local = await startDevHost({
      lumora: { UiOptions: { EnableSendTo: true } },
      host: {
        Peers: {
          receiver: { Url: receiver.baseUrl, Username: 'alice', Password: 'peer-secret-e2e' },
          down: [`http://127.0.0.1:${await freePort()}/`],
        },
        DevHost: { Extensions: [{ ID: 'peer-accelerator', Version: '1.0', Description: 'Transfer accelerator stand-in' }] },
      },
    })
  })
  after(async () => {
    await local?.stop()
    await receiver?.stop()
  })

  const instanceUids = async (host, id) =>
    (await (await fetch(`${host.baseUrl}/studies/${id}/instances`)).json()).map((instance) => instance.MainDicomTags.SOPInstanceUID).sort()

  // The peers are listed twice in the Send menu: directly first, then through the accelerator.
  const sendStudy = (study, menuIndex, target) =>
    sendFromStudyList(browser, local.appUrl, {
      filter: `StudyInstanceUID=${encodeURIComponent(study.MainDicomTags.StudyInstanceUID)}`,
      rowText: study.MainDicomTags.StudyDescription,
      target,
      targetIndex: menuIndex,
    })

  const cases = [
    { name: 'directly', menuIndex: 0, jobName: 'Send to Peer (receiver)', studyIndex: 0 },
    { name: 'through the accelerator', menuIndex: 1, jobName: 'Transfer to Peer (receiver)', studyIndex: 1 },
  ]
  for (const { name, menuIndex, jobName, studyIndex } of cases) {
    test(`sends a study ${name}; it arrives with all its instances`, async () => {
      const studies = await (await fetch(`${local.baseUrl}/studies?expand`)).json()
      const study = studies[studyIndex]
      const uid = study.MainDicomTags.StudyInstanceUID
      assert.deepEqual(await lookup(receiver, uid), [])
      const { page, context } = await sendStudy(study, menuIndex, 'receiver')
      const job = await waitForLastJob(page, 'Success')
      assert.equal(await job.locator('.job-item-name').textContent(), jobName)
      const [arrived] = await lookup(receiver, uid)
      assert.equal(arrived?.Type, 'Study')
      assert.deepEqual(await instanceUids(receiver, arrived.ID), await instanceUids(local, study.ID))
      await context.close()
    })
  }

  test('a send to a peer that does not answer is shown as failed, with the reason', async () => {
    const [study] = await (await fetch(`${local.baseUrl}/studies?expand`)).json()
    const { page, context } = await sendStudy(study, 0, 'down')
    const job = await waitForLastJob(page, 'Failure')
    assert.equal(await job.locator('.job-item-name').textContent(), 'Send to Peer (down)')
    assert.match(await job.locator('.job-item-reason').textContent(), /The peer "down" at .* cannot be reached/)
    await context.close()
  })
})
