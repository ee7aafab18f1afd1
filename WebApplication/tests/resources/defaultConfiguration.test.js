import { describe, expect, it } from 'vitest'
import { readRepositoryFile } from '../projectFiles.js'
import { parseJsonWithLineComments } from './jsonWithLineComments.js'

const text = readRepositoryFile('Resources/DefaultConfiguration.json', 'utf8')

const studyModes = ['modify-new-uids', 'modify-keep-uids', 'duplicate']

const expectedUiOptions = {
  EnableStudyList: true,
  EnableUpload: true,
  EnableDicomModalities: true,
  EnableDeleteResources: true,
  EnableDownloadZip: true,
  EnableDownloadDicomDir: false,
  EnableDownloadDicomFile: true,
  EnableAnonymization: true,
  EnableModification: true,
  EnableSendTo: true,
  EnableApiViewMenu: false,
  EnableSettings: true,
  EnableLinkToLegacyUi: true,
  EnableChangePassword: true,
  EnableViewerQuickButton: true,
  EnableReportQuickButton: false,
  EnableEditLabels: true,
  AvailableLabels: [],
  EnableShares: false,
  DefaultShareDuration: 0,
  ShareDurations: [0, 7, 15, 30, 90, 365],
  EnableAddSeries: true,
  AddSeriesDefaultTags: {
    pdf: { SeriesDescription: 'Report', Modality: 'DOC', SeriesDate: '$TODAY$' },
    image: { SeriesDescription: 'Picture', Modality: 'XC', SeriesDate: '$TODAY$' },
    stl: { SeriesDescription: 'Model', Modality: 'M3D', SeriesDate: '$TODAY$' },
  },
  EnableOpenInOhifViewer: false,
  OhifViewerPublicRoot: expect.stringMatching(/\/$/),
  EnableOpenInOhifViewer3: false,
  OhifViewer3PublicRoot: '/ohif/',
  EnableOpenInMedDreamViewer: false,
  MedDreamViewerPublicRoot: expect.stringMatching(/\/$/),
  ViewersIcons: {
    'ravelo-viewer': 'bi bi-eye',
    'tiber-viewer': 'bi bi-eye-fill',
    ohif: 'bi bi-grid',
    'ohif-vr': 'bi bi-grid-1x2',
    'ohif-tmtv': 'bi bi-grid-3x3-gap',
    'ohif-seg': 'fa-solid fa-shapes fa-button',
    'ohif-micro': 'fa-solid fa-microscope fa-button',
    meddream: 'bi bi-columns-gap',
    volview: 'bi bi-box',
    slidescope: 'fa-solid fa-microscope fa-button',
  },
  ViewersOrdering: ['tiber-viewer', 'ohif', 'ohif-vr', 'ohif-tmtv', 'ohif-seg', 'meddream', 'volview', 'slidescope'],
  MaxStudiesDisplayed: 100,
  MaxMyJobsHistorySize: 5,
  StudyListSearchMode: 'search-as-you-type',
  StudyListSearchAsYouTypeMinChars: 3,
  StudyListSearchAsYouTypeDelay: 400,
  StudyListContentIfNoSearch: 'most-recents',
  ShowMorvaneName: true,
  StudyListColumns: [
    'PatientBirthDate',
    'PatientName',
    'PatientID',
    'StudyDescription',
    'StudyDate',
    'modalities',
    'AccessionNumber',
    'seriesAndInstancesCount',
  ],
  ModalitiesFilter: [
    'CR',
    'CT',
    'DOC',
    'DR',
    'DX',
    'KO',
    'MG',
    'MR',
    'NM',
    'OT',
    'PR',
    'PT',
    'PX',
    'RTDOSE',
    'RTSTRUCT',
    'RTPLAN',
    'SEG',
    'SR',
    'US',
    'XA',
    'XC',
  ],
  ShowSamePatientStudiesFilter: ['PatientID'],
  UploadReportTags: ['PatientName', 'StudyDescription', 'PatientID', 'AccessionNumber', 'StudyDate'],
  UploadReportMaxTags: 2,
  PatientMainTags: ['PatientID', 'PatientName', 'PatientBirthDate', 'PatientSex', 'OtherPatientIDs'],
  StudyMainTags: [
    'StudyDate',
    'StudyTime',
    'StudyDescription',
    'AccessionNumber',
    'StudyID',
    'StudyInstanceUID',
    'RequestingPhysician',
    'ReferringPhysicianName',
    'InstitutionName',
  ],
  SeriesMainTags: [
    'SeriesDate',
    'SeriesTime',
    'SeriesDescription',
    'SeriesNumber',
    'BodyPartExamined',
    'ProtocolName',
    'SeriesInstanceUID',
  ],
  AvailableLanguages: ['en', 'de', 'es', 'fr', 'it', 'ka', 'ru', 'si', 'uk', 'zh'],
  DefaultLanguage: null,
  TranslateDicomTags: true,
  DateFormat: 'yyyyMMdd',
  PatientNameCapture: '([^\\^]+)\\^?([^\\^]+)?\\^?([^\\^]+)?\\^?([^\\^]+)?\\^?([^\\^]+)?',
  Modifications: {
    AllowedModes: studyModes,
    DefaultMode: 'modify-new-uids',
    SeriesAllowedModes: studyModes,
    SeriesDefaultMode: 'modify-new-uids',
  },
}

const expectedDocument = {
  Lumora: {
    Enable: true,
    Root: '/ui/',
    IsDefaultMorvaneUI: true,
    Theme: 'light',
    UiOptions: expectedUiOptions,
    Shares: {
      TokenService: { Url: expect.stringMatching(/:8000\/shares$/), Username: expect.any(String), Password: expect.any(String) },
      Type: 'ravelo-app-publication',
    },
    Keycloak: { Enable: false, Url: expect.stringMatching(/:8080/), Realm: expect.any(String), ClientId: expect.any(String) },
    Tokens: { InstantLinksValidity: 200, ShareType: 'tiber-app-publication' },
  },
}

describe('default configuration document', () => {
  const document = parseJsonWithLineComments(text)

  it('parses, comments included, into exactly the defaults of every option', () => {
    expect(document).toEqual(expectedDocument)
  })

  it('keeps the customizations, the name formatting and the deprecated names as comments only', () => {
    const commented = [
      'CustomCssPath',
      'CustomLogoUrl',
      'CustomLogoPath',
      'CustomFavIconPath',
      'CustomTitle',
      'PatientNameFormatting',
      'EnableAnonimization',
      'StudyListEmptyIfNoSearch',
    ]
    for (const key of commented) {
      expect(text).toMatch(new RegExp(`//.*"${key}"`))
      expect(JSON.stringify(document)).not.toContain(`"${key}"`)
    }
  })
})
