import { describe, expect, it } from 'vitest'
import { ACTIONS, can, isEnabled, sendTargetKinds } from './permissions.js'

// Every option on, every sibling present, one selected study, API version 22: each case takes
// one thing away (or sets the level) and states which actions remain.
const ALL_OPTIONS = {
  EnableDownloadZip: true,
  EnableDownloadDicomDir: true,
  EnableDownloadDicomFile: true,
  EnableDeleteResources: true,
  EnableShares: true,
  EnableModification: true,
  EnableAnonymization: true,
  EnableAddSeries: true,
  EnableApiViewMenu: true,
  EnableEditLabels: true,
  EnableSendTo: true,
}

const base = (changes = {}) => ({
  level: 'study',
  isLocal: true,
  options: ALL_OPTIONS,
  plugins: { authorization: { Enabled: true }, slidescope: {}, 'peer-accelerator': {} },
  apiVersion: 22,
  selectionCount: 1,
  isWholeSlide: false,
  peers: ['peer-a'],
  dicomWebServers: [],
  dicomModalities: [],
  ...changes,
})

const shown = (context) => ACTIONS.filter((action) => can(context, action))

describe('actions offered per level, source, options and siblings', () => {
  it.each([
    [
      'local study',
      base(),
      ['download-zip', 'download-dicomdir', 'delete', 'share', 'modify', 'anonymize', 'add-series', 'api-view', 'send-to'],
    ],
    [
      'local series',
      base({ level: 'series' }),
      ['download-zip', 'download-dicomdir', 'delete', 'modify', 'anonymize', 'api-view', 'send-to'],
    ],
    [
      'whole-slide series',
      base({ level: 'series', isWholeSlide: true }),
      ['whole-slide-viewer', 'download-zip', 'download-dicomdir', 'delete', 'modify', 'anonymize', 'api-view', 'send-to'],
    ],
    [
      'whole-slide series without the slidescope sibling',
      base({ level: 'series', isWholeSlide: true, plugins: {} }),
      ['download-zip', 'download-dicomdir', 'delete', 'modify', 'anonymize', 'api-view', 'send-to'],
    ],
    ['local instance', base({ level: 'instance' }), ['preview', 'download-dicom-file', 'delete', 'api-view', 'send-to']],
    [
      'bulk with a selection',
      base({ level: 'bulk' }),
      ['download-bulk-zip', 'download-bulk-dicomdir', 'delete', 'share', 'bulk-labels', 'send-to'],
    ],
    [
      'bulk without a selection: hidden ones go, greyed ones stay',
      base({ level: 'bulk', selectionCount: 0 }),
      ['download-bulk-zip', 'download-bulk-dicomdir', 'bulk-labels'],
    ],
    ['bulk on a host before API version 22', base({ level: 'bulk', apiVersion: 21 }), ['delete', 'share', 'bulk-labels', 'send-to']],
    ['remote study', base({ isLocal: false }), ['retrieve']],
    ['remote bulk without a selection', base({ isLocal: false, level: 'bulk', selectionCount: 0 }), []],
    ['remote instance', base({ isLocal: false, level: 'instance' }), ['retrieve']],
    ['no options at all', base({ options: {} }), []],
    [
      'share needs the access-control sibling enabled',
      base({ plugins: { authorization: { Enabled: false } } }),
      ['download-zip', 'download-dicomdir', 'delete', 'modify', 'anonymize', 'add-series', 'api-view', 'send-to'],
    ],
    [
      'send-to needs a target',
      base({ peers: [] }),
      ['download-zip', 'download-dicomdir', 'delete', 'share', 'modify', 'anonymize', 'add-series', 'api-view'],
    ],
  ])('%s', (_name, context, expected) => {
    expect(shown(context)).toEqual(expected)
  })

  it('greys the bulk downloads and labels until a study is selected', () => {
    const context = base({ level: 'bulk', selectionCount: 0 })
    expect(['download-bulk-zip', 'download-bulk-dicomdir', 'bulk-labels'].map((action) => isEnabled(context, action))).toEqual([
      false,
      false,
      false,
    ])
    const selected = base({ level: 'bulk', selectionCount: 2 })
    expect(['download-bulk-zip', 'download-bulk-dicomdir', 'bulk-labels'].map((action) => isEnabled(selected, action))).toEqual([
      true,
      true,
      true,
    ])
  })

  it('refuses an unknown action rather than hiding a typo', () => {
    expect(() => can(base(), 'dowload-zip')).toThrow(/unknown action/)
  })
})

describe('send target kinds', () => {
  it.each([
    ['peers only', { peers: ['p'] }, ['peer']],
    ['peers and the accelerator', { peers: ['p'], plugins: { 'peer-accelerator': {} } }, ['peer', 'peer-accelerator']],
    ['the accelerator without peers', { plugins: { 'peer-accelerator': {} } }, []],
    [
      'every kind',
      { peers: ['p'], plugins: { 'peer-accelerator': {} }, dicomWebServers: ['w'], dicomModalities: ['m'] },
      ['peer', 'peer-accelerator', 'dicom-web', 'dicom'],
    ],
  ])('%s', (_name, context, expected) => {
    expect(sendTargetKinds(context)).toEqual(expected)
  })
})
