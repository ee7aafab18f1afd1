import { describe, expect, test } from 'vitest'
import { createHostClient } from './hostClient.js'

const OHIF = { OhifViewer3PublicRoot: '/ohif/', OhifViewerPublicRoot: '/ohif-v2/', EnableOpenInOhifViewer3: true }

function clientWith(configuration) {
  const store = {
    state: { configuration: { system: { DicomAet: 'LOCAL' }, uiOptions: OHIF, ohifDataSource: 'dicom-web', ...configuration } },
  }
  return createHostClient(store, Promise.resolve())
}

describe('the viewer opened after the study is found', () => {
  test.each([
    ['tiber-app by the StudyInstanceUID', 'tiber-app', {}, '../../tiber-viewer/index.html?study=1.2.3'],
    ['ravelo-app by the host identifier', 'ravelo-app', {}, '../../ravelo-app/app/index.html?study=abc-1'],
    ['OHIF over DICOMweb by the StudyInstanceUID', 'ohif-viewer', {}, '/ohif/viewer?StudyInstanceUIDs=1.2.3'],
    [
      'OHIF over DICOM JSON by the host identifier',
      'ohif-viewer',
      { ohifDataSource: 'dicom-json' },
      '/ohif/viewer?url=../studies/abc-1/ohif-dicom-json',
    ],
    ['OHIF version 2', 'ohif-viewer', { uiOptions: { ...OHIF, EnableOpenInOhifViewer3: false } }, '/ohif-v2/Viewer/1.2.3'],
    ['a viewer we do not know: none', 'paint', {}, null],
  ])('%s', async (_name, viewer, configuration, address) => {
    expect(await clientWith(configuration).viewerAddress(viewer, { uid: '1.2.3', id: 'abc-1' })).toBe(address)
  })
})
