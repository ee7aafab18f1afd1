import { beforeAll, describe, expect, it } from 'vitest'
import * as api from './index.js'

const OPTIONS = {
  OhifViewer3PublicRoot: '/ohif/',
  OhifViewerPublicRoot: '/ohif2/',
  MedDreamViewerPublicRoot: '/meddream/',
  EnableOpenInOhifViewer3: true,
}
const WITHOUT_OHIF3 = { ...OPTIONS, EnableOpenInOhifViewer3: false }

beforeAll(() => {
  globalThis.jsdom.reconfigure({ url: 'http://127.0.0.1/ui/app/index.html' })
})

describe('links under the host API base', () => {
  it.each([
    ['ravelo', () => api.getRaveloViewerUrl('study', 'st-1'), '../../ravelo-app/app/index.html?study=st-1'],
    ['tiber', () => api.getTiberViewerUrl('series', '1.2.3'), '../../tiber-viewer/index.html?series=1.2.3'],
    ['tiber, several studies', () => api.getTiberViewerUrlForBulkStudies(['1.2', '1.3']), '../../tiber-viewer/index.html?study=1.2,1.3'],
    ['slidescope', () => api.getSlidescopeViewerUrl('se-1'), '../../slidescope/app/viewer.html?series=se-1'],
    ['preview', () => api.getInstancePreviewUrl('in-1'), '../../instances/in-1/preview'],
    ['pdf', () => api.getInstancePdfUrl('in-1'), '../../instances/in-1/pdf'],
    ['file', () => api.getInstanceDownloadUrl('in-1'), '../../instances/in-1/file'],
    ['zip', () => api.getDownloadZipUrl('patient', 'p-1'), '../../patients/p-1/archive'],
    ['DICOMDIR', () => api.getDownloadDicomDirUrl('series', 'se-1'), '../../series/se-1/media'],
    ['bulk zip', () => api.getBulkDownloadZipUrl(['st-1', 'se-2']), '../../tools/create-archive?resources=st-1,se-2'],
    ['bulk DICOMDIR', () => api.getBulkDownloadDicomDirUrl(['st-1']), '../../tools/create-media?resources=st-1'],
    ['API view', () => api.getApiUrl('instance', 'in-1', '/tags?simplify'), '../../instances/in-1/tags?simplify'],
    ['API view of the resource itself', () => api.getApiUrl('study', 'st-1', '/'), '../../studies/st-1/'],
    ['legacy interface', () => api.getLegacyUiUrl(), '../../app/explorer.html'],
    [
      'an identifier that needs escaping',
      () => api.getRaveloViewerUrl('study', 'a&b c'),
      '../../ravelo-app/app/index.html?study=a%26b%20c',
    ],
  ])('%s', (_name, build, address) => {
    expect(build()).toBe(address)
  })

  it.each([
    ['getBulkDownloadZipUrl', api.getBulkDownloadZipUrl],
    ['getBulkDownloadDicomDirUrl', api.getBulkDownloadDicomDirUrl],
  ])('%s gives no address for an empty selection', (_name, build) => {
    expect(build([])).toBeUndefined()
  })

  // [reported version, address]
  it.each([
    ['1.0', '../../volview/index.html?urls=[../studies/st-1/archive]'],
    ['4.1', '../../volview/index.html?names=[archive.zip]&urls=[../studies/st-1/archive]'],
    [undefined, '../../volview/index.html?urls=[../studies/st-1/archive]'],
  ])('VolView with the sibling reporting version %s', (version, address) => {
    expect(api.getVolViewUrl('study', 'st-1', version)).toBe(address)
  })
})

describe('OHIF and MedDream links', () => {
  // [mode, DICOM JSON address, DICOMweb address]
  it.each([
    ['basic', '/ohif/viewer?url=../studies/st-1/ohif-dicom-json', '/ohif/viewer?StudyInstanceUIDs=1.2.3'],
    [
      'vr',
      '/ohif/viewer?hangingprotocolId=mprAnd3DVolumeViewport&url=../studies/st-1/ohif-dicom-json',
      '/ohif/viewer?hangingprotocolId=mprAnd3DVolumeViewport&StudyInstanceUIDs=1.2.3',
    ],
    ['tmtv', '/ohif/tmtv?url=../studies/st-1/ohif-dicom-json', '/ohif/tmtv?StudyInstanceUIDs=1.2.3'],
    ['seg', '/ohif/segmentation?url=../studies/st-1/ohif-dicom-json', '/ohif/segmentation?StudyInstanceUIDs=1.2.3'],
    ['microscopy', '/ohif/microscopy?url=../studies/st-1/ohif-dicom-json', '/ohif/microscopy?StudyInstanceUIDs=1.2.3'],
  ])('mode %s', (mode, dicomJson, dicomWeb) => {
    expect(api.getOhifViewerUrlForDicomJson(mode, 'st-1', OPTIONS)).toBe(dicomJson)
    expect(api.getOhifViewerUrlForDicomWeb(mode, '1.2.3', OPTIONS)).toBe(dicomWeb)
  })

  it('opens several studies at once only with OHIF version 3', () => {
    expect(api.getOhifViewerUrlForDicomWebBulkStudies('basic', ['1.2', '1.3'], OPTIONS)).toBe('/ohif/viewer?StudyInstanceUIDs=1.2,1.3')
    expect(api.getOhifViewerUrlForDicomWebBulkStudies('basic', ['1.2', '1.3'], WITHOUT_OHIF3)).toBeUndefined()
  })

  it('without OHIF version 3 ignores the mode and uses the older viewer root', () => {
    expect(api.getOhifViewerUrlForDicomWeb('tmtv', '1.2.3', WITHOUT_OHIF3)).toBe('/ohif2/Viewer/1.2.3')
  })

  it('gives no address for an unknown mode', () => {
    expect(api.getOhifViewerUrlForDicomJson('holo', 'st-1', OPTIONS)).toBeUndefined()
    expect(api.getOhifViewerUrlForDicomWeb('holo', '1.2.3', OPTIONS)).toBeUndefined()
  })

  it('MedDream', () => {
    expect(api.getMedDreamViewerUrl('1.2.3', OPTIONS)).toBe('/meddream/?study=1.2.3')
  })
})
