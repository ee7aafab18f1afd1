import { beforeAll, describe, expect, it } from 'vitest'
import { firstAvailableViewer, firstAvailableViewerKey, studyViewerLink, viewerButtons, viewerIcon } from './viewers.js'

const ROOTS = { OhifViewer3PublicRoot: '/ohif/', OhifViewerPublicRoot: '/ohif2/', MedDreamViewerPublicRoot: '/meddream/' }

beforeAll(() => {
  globalThis.jsdom.reconfigure({ url: 'http://127.0.0.1/ui/app/index.html' })
})

const ALL_KEYS = ['meddream', 'ravelo-viewer', 'tiber-viewer', 'volview', 'ohif', 'ohif-vr', 'ohif-tmtv', 'ohif-seg', 'ohif-micro']
const OHIF3 = { EnableOpenInOhifViewer3: true }

// The group's context with its options, where the links read the viewers' roots.
function context(changes = {}) {
  const options = { ...ROOTS, ViewersOrdering: ALL_KEYS, ...changes.options }
  return {
    level: 'study',
    isLocal: true,
    plugins: {},
    selectionCount: 0,
    resourceId: 'st-1',
    resourceDicomUid: '1.2.3',
    selectedStudyUids: [],
    modalities: ['CT'],
    ohifDataSource: 'dicom-web',
    ...changes,
    options,
  }
}

const keys = (c) => viewerButtons(c).map((button) => button.key)

describe('which viewer buttons a group shows', () => {
  it.each([
    ['CT study with OHIF 3', context({ options: OHIF3 }), ['ohif', 'ohif-vr', 'ohif-seg']],
    ['PET-CT study with OHIF 3', context({ options: OHIF3, modalities: ['CT', 'PT'] }), ['ohif', 'ohif-vr', 'ohif-tmtv', 'ohif-seg']],
    [
      'PET-CT with a slide: no TMTV, microscopy instead',
      context({ options: OHIF3, modalities: ['CT', 'PT', 'SM'] }),
      ['ohif', 'ohif-vr', 'ohif-seg', 'ohif-micro'],
    ],
    ['SR-only study: no basic OHIF, segmentation stays', context({ options: OHIF3, modalities: ['SR'] }), ['ohif-seg']],
    ['SM-only study: microscopy only', context({ options: OHIF3, modalities: ['SM'] }), ['ohif-micro']],
    ['OT-only study: basic OHIF, no segmentation', context({ options: OHIF3, modalities: ['OT'] }), ['ohif']],
    [
      'bulk over DICOMweb, whatever the modalities',
      context({ options: OHIF3, level: 'bulk', modalities: [] }),
      ['ohif', 'ohif-vr', 'ohif-tmtv', 'ohif-seg', 'ohif-micro'],
    ],
    ['bulk over DICOM JSON: none', context({ options: OHIF3, level: 'bulk', ohifDataSource: 'dicom-json' }), []],
    ['OHIF 2 only: the basic button, at study level', context({ options: { EnableOpenInOhifViewer: true } }), ['ohif']],
    ['OHIF 2 only, bulk: none', context({ options: { EnableOpenInOhifViewer: true }, level: 'bulk' }), []],
    ['OHIF 3 at series level: none', context({ options: OHIF3, level: 'series' }), []],
    [
      'siblings at study level',
      context({ plugins: { 'ravelo-viewer': {}, 'tiber-viewer': {}, volview: {} } }),
      ['ravelo-viewer', 'tiber-viewer', 'volview'],
    ],
    [
      'siblings at series level',
      context({ level: 'series', plugins: { 'ravelo-viewer': {}, 'tiber-viewer': {}, volview: {} } }),
      ['ravelo-viewer', 'volview'],
    ],
    [
      'siblings at bulk level',
      context({ level: 'bulk', plugins: { 'ravelo-viewer': {}, 'tiber-viewer': {}, volview: {} } }),
      ['tiber-viewer'],
    ],
    ['a disabled sibling is absent', context({ plugins: { volview: { Enabled: false } } }), []],
    [
      'remote list: none',
      context({ isLocal: false, options: { ...OHIF3, EnableOpenInMedDreamViewer: true }, plugins: { volview: {} } }),
      [],
    ],
    ['MedDream at study level', context({ options: { EnableOpenInMedDreamViewer: true } }), ['meddream']],
    ['MedDream not at instance level', context({ level: 'instance', options: { EnableOpenInMedDreamViewer: true } }), []],
    [
      'listed keys only, in their order',
      context({ options: { ...OHIF3, ViewersOrdering: ['volview', 'ohif-vr', 'ohif'] }, plugins: { volview: {} } }),
      ['volview', 'ohif-vr', 'ohif'],
    ],
  ])('%s', (_name, c, expected) => {
    expect(keys(c)).toEqual(expected)
  })

  it('greys bulk buttons until a study is selected, and fills the link then', () => {
    const empty = viewerButtons(context({ options: OHIF3, level: 'bulk', plugins: { 'tiber-viewer': {} } }))
    expect(empty.map((b) => [b.key, b.enabled])).toEqual(
      expect.arrayContaining([
        ['tiber-viewer', false],
        ['ohif', false],
      ]),
    )
    const selected = viewerButtons(
      context({ options: OHIF3, level: 'bulk', selectionCount: 2, selectedStudyUids: ['1.1', '1.2'], plugins: { 'tiber-viewer': {} } }),
    )
    const byKey = Object.fromEntries(selected.map((b) => [b.key, b]))
    expect(byKey['tiber-viewer'].link).toBe('../../tiber-viewer/index.html?study=1.1,1.2')
    expect(byKey.ohif.link).toBe('/ohif/viewer?StudyInstanceUIDs=1.1,1.2')
    expect(byKey['ohif-vr'].link).toBe('/ohif/viewer?hangingprotocolId=mprAnd3DVolumeViewport&StudyInstanceUIDs=1.1,1.2')
  })

  it.each([
    ['OHIF 2 links to the old viewer by study UID', { options: { EnableOpenInOhifViewer: true } }, 'ohif', '/ohif2/Viewer/1.2.3'],
    ['OHIF 3 over DICOMweb by study UID', { options: OHIF3 }, 'ohif', '/ohif/viewer?StudyInstanceUIDs=1.2.3'],
    [
      'OHIF 3 over DICOM JSON by identifier',
      { options: OHIF3, ohifDataSource: 'dicom-json' },
      'ohif-seg',
      '/ohif/segmentation?url=../studies/st-1/ohif-dicom-json',
    ],
    ['MedDream by study UID', { options: { EnableOpenInMedDreamViewer: true } }, 'meddream', '/meddream/?study=1.2.3'],
    ['tiber by study UID', { plugins: { 'tiber-viewer': {} } }, 'tiber-viewer', '../../tiber-viewer/index.html?study=1.2.3'],
    ['ravelo by identifier', { plugins: { 'ravelo-viewer': {} } }, 'ravelo-viewer', '../../ravelo-app/app/index.html?study=st-1'],
  ])('links: %s', (_name, changes, key, link) => {
    const button = viewerButtons(context(changes)).find((b) => b.key === key)
    expect(button.link).toBe(link)
    expect(button.tokenType).toBe(key === 'meddream' ? 'meddream-instant-link' : 'viewer-instant-link')
  })
})

describe('viewer icons', () => {
  it.each([
    ['configured icon of an available, listed viewer', { plugins: { volview: {} } }, 'volview', 'fa fa-cube'],
    ['unavailable viewer', {}, 'volview', 'bi bi-eye'],
    ['available but not listed', { plugins: { volview: {} }, options: { ViewersOrdering: ['ohif'] } }, 'volview', 'bi bi-eye'],
    ['listed viewer without an icon', { plugins: { 'ravelo-viewer': {} } }, 'ravelo-viewer', 'bi bi-eye'],
  ])('%s', (_name, changes, key, icon) => {
    const c = context({ ...changes, options: { ViewersIcons: { volview: 'fa fa-cube' }, ...changes.options } })
    expect(viewerIcon(c, key)).toBe(icon)
  })
})

describe('the first available viewer of a study row', () => {
  it.each([
    ['no ordering: none', { options: { ViewersOrdering: [], EnableOpenInOhifViewer3: true } }, null],
    [
      'MedDream off, tiber present: tiber',
      { options: { ViewersOrdering: ['meddream', 'tiber-viewer'] }, plugins: { 'tiber-viewer': {} } },
      { key: 'tiber-viewer', link: '../../tiber-viewer/index.html?study=1.2.3' },
    ],
    [
      'MedDream on comes first',
      { options: { ViewersOrdering: ['meddream', 'tiber-viewer'], EnableOpenInMedDreamViewer: true }, plugins: { 'tiber-viewer': {} } },
      { key: 'meddream', link: '/meddream/?study=1.2.3' },
    ],
    [
      'any OHIF mode with OHIF 3',
      { options: { ViewersOrdering: ['volview', 'ohif-tmtv'], EnableOpenInOhifViewer3: true } },
      { key: 'ohif-tmtv', link: '/ohif/tmtv?StudyInstanceUIDs=1.2.3' },
    ],
    [
      'an "ohif" sibling without OHIF 3 still counts',
      { options: { ViewersOrdering: ['ohif'] }, plugins: { ohif: {} }, ohifDataSource: 'dicom-json' },
      { key: 'ohif', link: '/ohif/viewer?url=../studies/st-1/ohif-dicom-json' },
    ],
    [
      'the whole-slide viewer is passed over',
      { options: { ViewersOrdering: ['slidescope', 'volview'] }, plugins: { slidescope: {}, volview: { Version: '1.0' } } },
      { key: 'volview', link: '../../volview/index.html?urls=[../studies/st-1/archive]' },
    ],
    ['nothing available', { options: { ViewersOrdering: ['volview', 'ohif'] } }, null],
  ])('%s', (_name, changes, expected) => {
    expect(firstAvailableViewer(context(changes))).toEqual(expected)
  })
})

describe('the quick viewer of a whole list', () => {
  it('is chosen from the options and siblings alone, each study then getting its own link', () => {
    const { options, plugins } = context({
      options: { ViewersOrdering: ['slidescope', 'volview', 'tiber-viewer'] },
      plugins: { slidescope: {}, 'tiber-viewer': {} },
    })
    const key = firstAvailableViewerKey({ options, plugins })
    expect(key).toBe('tiber-viewer')
    expect(['1.2.3', '1.2.4'].map((uid) => studyViewerLink(key, { resourceId: 'st', resourceDicomUid: uid }))).toEqual([
      '../../tiber-viewer/index.html?study=1.2.3',
      '../../tiber-viewer/index.html?study=1.2.4',
    ])
    expect(firstAvailableViewerKey({ options: { ViewersOrdering: ['volview'] }, plugins: {} })).toBeNull()
  })
})
