import { formatDateForDisplay, formatPatientName, translateDicomTag } from '../helpers/index.js'
import { FilterInput, filterOf } from './filterSchema.js'
import { SourceType } from '../store/sourceType.js'

// The columns of the option StudyListColumns: any DICOM tag, plus four special columns.

const SPECIAL_COLUMNS = Object.freeze({
  modalities: { width: '6%', titleKey: null, tagTitle: 'ModalitiesInStudy', filterTag: 'ModalitiesInStudy', centered: true },
  seriesCount: { width: '4%', titleKey: 'series_count_header', filterTag: null, centered: true },
  instancesCount: { width: '4%', titleKey: 'instances_count_header', filterTag: null, centered: true },
  seriesAndInstancesCount: { width: '7%', titleKey: 'series_and_instances_count_header', filterTag: null, centered: true },
})

const TAG_WIDTHS = Object.freeze({
  StudyDate: '7%',
  AccessionNumber: '11%',
  PatientID: '11%',
  PatientName: '15%',
  PatientBirthDate: '7%',
  StudyDescription: '25%',
})

// A column as the table draws it: key, width, the filter tag (null: no filter), the input kind
// and placeholder of that filter, and whether its cells are centred.
export function describeColumn(key) {
  const special = Object.hasOwn(SPECIAL_COLUMNS, key) ? SPECIAL_COLUMNS[key] : null
  if (special) {
    const filter = special.filterTag ? filterOf(special.filterTag) : null
    return {
      key,
      width: special.width,
      filterTag: special.filterTag,
      input: filter ? filter.input : FilterInput.None,
      placeholder: null,
      centered: special.centered,
      titleKey: special.titleKey,
      titleTag: special.tagTitle ?? null,
    }
  }
  const filter = filterOf(key)
  return {
    key,
    width: Object.hasOwn(TAG_WIDTHS, key) ? TAG_WIDTHS[key] : '10%',
    filterTag: key,
    input: filter.input,
    placeholder: filter.placeholder ?? null,
    centered: false,
    titleKey: null,
    titleTag: key,
  }
}

export const describeColumns = (keys) => (keys ?? []).map(describeColumn)

// The grid columns of the list's rows: the selection box, the leading icon cells, then the
// columns. A percentage becomes a share of the width the fixed cells leave, so the columns
// always fill the row, whatever their sum; no content widens a column.
export function gridTemplate(columns, leadingCells) {
  const track = (width) => {
    const percent = /^(\d+(?:\.\d+)?)%$/.exec(width)
    return percent ? `minmax(0, ${percent[1]}fr)` : `minmax(0, ${width})`
  }
  return ['64px', ...Array(leadingCells).fill('32px'), ...columns.map((column) => track(column.width))].join(' ')
}

// The title, also the column's tooltip.
export function columnTitle(column, translate) {
  return column.titleKey ? translate(column.titleKey) : translateDicomTag(column.titleTag)
}

const studyTags = (study) => study.MainDicomTags ?? {}
const patientTags = (study) => study.PatientMainDicomTags ?? {}
const requestedTags = (study) => study.RequestedTags ?? {}
const asText = (value) => (value === undefined || value === null ? '' : String(value))

// Local records list their series; remote answers only count them.
function seriesCount(study) {
  if (study.sourceType === SourceType.REMOTE_DICOM || study.sourceType === SourceType.REMOTE_DICOM_WEB) {
    return asText(requestedTags(study).NumberOfStudyRelatedSeries)
  }
  return String((study.Series ?? []).length)
}

// Parsing and formatting a date is the dearest part of a row; a list repeats few dates, so each
// text is formatted once per display format (the memory is dropped when it grows large).
const formattedDates = new Map()
function displayDate(text, format) {
  const key = `${format}\u0000${text}`
  let shown = formattedDates.get(key)
  if (shown === undefined) {
    if (formattedDates.size >= 20000) {
      formattedDates.clear()
    }
    shown = formatDateForDisplay(text, format)
    formattedDates.set(key, shown)
  }
  return shown
}

const CELL_VALUES = Object.freeze({
  StudyDate: (study, options) => displayDate(asText(studyTags(study).StudyDate), options.DateFormat ?? 'yyyyMMdd'),
  PatientBirthDate: (study, options) => displayDate(asText(patientTags(study).PatientBirthDate), options.DateFormat ?? 'yyyyMMdd'),
  PatientName: (study) => formatPatientName(asText(patientTags(study).PatientName)),
  PatientID: (study) => asText(patientTags(study).PatientID),
  AccessionNumber: (study) => asText(studyTags(study).AccessionNumber),
  StudyDescription: (study) => asText(studyTags(study).StudyDescription),
  modalities: (study) => asText(requestedTags(study).ModalitiesInStudy).replaceAll('\\', ','),
  seriesCount,
  instancesCount: (study) => asText(requestedTags(study).NumberOfStudyRelatedInstances),
  seriesAndInstancesCount: (study) => {
    const instances = asText(requestedTags(study).NumberOfStudyRelatedInstances)
    return instances === '' ? seriesCount(study) : `${seriesCount(study)}/${instances}`
  },
})

// The text of a cell, also its tooltip.
export function cellText(study, columnKey, options) {
  if (Object.hasOwn(CELL_VALUES, columnKey)) {
    return CELL_VALUES[columnKey](study, options ?? {})
  }
  return asText(studyTags(study)[columnKey] ?? requestedTags(study)[columnKey])
}
