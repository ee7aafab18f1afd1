import { describe, expect, it } from 'vitest'
import * as api from './index.js'
import { hostApiBaseFor } from './hostAddress.js'
import { startRecordingServer } from './testing/recordingServer.js'
import { pageWithServer } from './testing/pageWithServer.js'

describe('host API base', () => {
  it.each([
    ['/ui/app/', '../../'],
    ['/ui/app/index.html', '../../'],
    ['/my/ui/app/token-landing.html', '../../../'],
    ['/a/b/c/app/retrieve-and-view.html', '../../../../'],
    ['/app/', '../'],
    ['/app/app/index.html', '../../'],
    ['/elsewhere/page.html', '../../'],
    [undefined, '../../'],
  ])('a page at %s reaches the host at %s', (pathname, base) => {
    expect(hostApiBaseFor(pathname)).toBe(base)
  })

  // [page path, where the host's "system" and Lumora's "configuration" are asked]
  it.each([
    ['/ui/app/index.html', '/ui/api/configuration'],
    ['/my/ui/app/', '/my/ui/api/configuration'],
  ])('from %s, host requests reach the server root and extension requests its root', async (pagePath, configurationPath) => {
    const server = await startRecordingServer()
    try {
      globalThis.jsdom.reconfigure({ url: server.origin + pagePath })
      await api.loadSystem()
      await api.loadLmaConfiguration()
      expect(server.requests.map((request) => request.path)).toEqual(['/system', configurationPath])
      expect(api.getInstancePreviewUrl('i1')).toBe(api.hostApiBase() + 'instances/i1/preview')
      expect(new URL(api.getLegacyUiUrl(), server.origin + pagePath).pathname).toBe('/app/explorer.html')
    } finally {
      await server.close()
    }
  })
})

describe('names and identifiers in addresses', () => {
  const page = pageWithServer()

  const NAMES = ['CT/MR', 'A&B=1', 'why?', 'two words', 'Радиология Zürich', '100%', '...', '#1']

  // [operation, call with the name, path template where NAME is the one segment it must fill]
  const OPERATIONS = [
    ['remoteModalityEcho', (name) => api.remoteModalityEcho(name), '/modalities/NAME/echo'],
    ['sendToDicomModality', (name) => api.sendToDicomModality(['s1'], name), '/modalities/NAME/store'],
    ['sendToMorvanePeer', (name) => api.sendToMorvanePeer(['s1'], name), '/peers/NAME/store'],
    ['sendToDicomWebServer', (name) => api.sendToDicomWebServer(['s1'], name), '/dicom-web/servers/NAME/stow'],
    ['qidoRs', (name) => api.qidoRs('Study', name, {}, false), '/dicom-web/servers/NAME/qido'],
    ['addLabel', (name) => api.addLabel('s1', name), '/studies/s1/labels/NAME'],
    ['removeLabel', (name) => api.removeLabel('s1', name), '/studies/s1/labels/NAME'],
    ['getStudySeries', (name) => api.getStudySeries(name), '/studies/NAME/series'],
    ['deleteResource', (name) => api.deleteResource('instance', name), '/instances/NAME'],
    ['createToken type', (name) => api.createToken(name, [], 'study'), '/auth/tokens/NAME'],
  ]

  const cases = OPERATIONS.flatMap(([operation, call, template]) => NAMES.map((name) => [operation, name, call, template]))

  it.each(cases)('%s keeps %j as one path segment', async (_operation, name, call, template) => {
    page.server.answerWith(() => ({ json: [] }))
    await call(name)
    const [request] = page.server.requests
    expect(request.query).toBe('')
    const segments = request.path.split('/')
    const expected = template.split('/')
    expect(segments).toHaveLength(expected.length)
    expect(segments.map(decodeURIComponent)).toEqual(expected.map((part) => (part === 'NAME' ? name : part)))
  })

  // Browsers resolve "." and ".." (even escaped) before sending: "studies/.." would be "/".
  it.each(['..', '.', ''])('refuses %j where a name or identifier goes, without any request', async (name) => {
    await expect(api.deleteResource('study', name)).rejects.toThrow(/cannot be used as a name/)
    await expect(api.addLabel('s1', name)).rejects.toThrow(/cannot be used as a name/)
    await expect(api.getStudy(name)).rejects.toThrow(/cannot be used as a name/)
    expect(() => api.getInstanceDownloadUrl(name)).toThrow(/cannot be used as a name/)
    expect(page.server.requests).toHaveLength(0)
  })

  it.each(NAMES)('query values stay one member: %j', async (name) => {
    await api.generateUid(name)
    await api.getStudyInstancesExpanded('s1', [name, 'SOPClassUID'])
    const [uid, instances] = page.server.requests.map((request) => new URLSearchParams(request.query))
    expect([...uid.entries()]).toEqual([['level', name]])
    expect([...instances.entries()]).toEqual([
      ['expanded', ''],
      ['requestedTags', `${name};SOPClassUID`],
    ])
  })
})
