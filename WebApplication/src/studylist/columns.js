import { formatDateForDisplay, formatPatientName, translateDicomTag } from '../helpers/index.js'
import { FilterInput, filterOf } from './filterSchema.js'
import { SourceType } from '../store/sourceType.js'
import { neededWidth } from './columnWidths.js'

// The columns of the option StudyListColumns: any DICOM tag, plus four special columns.

const SPECIAL_COLUMNS = Object.freeze({
  modalities: { width: '6%', titleKey: null, tagTitle: 'ModalitiesInStudy', filterTag: 'ModalitiesInStudy', centered: true },
  seriesCount: { width: '4%', titleKey: 'series_count_header', filterTag: null, centered: true },
  instancesCount: { width: '4%', titleKey: 'instances_count_header', filterTag: null, centered: true },
  seriesAndInstancesCount: { width: '7%', titleKey: 'series_and_instances_count_header', filterTag: null, centered: true },
})

// What a phone-size window shows; the other columns are read in the unfolded study.
const ESSENTIAL_COLUMNS = new Set(['PatientName', 'StudyDate', 'modalities', 'StudyDescription'])

// Columns whose title the catalogue abbreviates (key "column_abbreviations." and the column).
const ABBREVIATED_COLUMNS = new Set([
  'StudyDate',
  'AccessionNumber',
  'PatientID',
  'PatientName',
  'PatientBirthDate',
  'StudyDescription',
  'modalities',
  'seriesCount',
  'instancesCount',
  'seriesAndInstancesCount',
])

const TAG_WIDTHS = Object.freeze({
  StudyDate: '7%',
  AccessionNumber: '11%',
  PatientID: '11%',
  PatientName: '15%',
  PatientBirthDate: '7%',
  StudyDescription: '25%',
})

// A column as the table draws it: key, width, the filter tag (null: no filter), the input kind
// and placeholder of that filter, whether its cells are centred, whether a phone shows it, and
// the catalogue key of its abbreviated title (null: none).
export function describeColumn(key) {
  const shared = {
    essential: ESSENTIAL_COLUMNS.has(key),
    abbreviationKey: ABBREVIATED_COLUMNS.has(key) ? `column_abbreviations.${key}` : null,
  }
  const special = Object.hasOwn(SPECIAL_COLUMNS, key) ? SPECIAL_COLUMNS[key] : null
  if (special) {
    const filter = special.filterTag ? filterOf(special.filterTag) : null
    return {
      ...shared,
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
    ...shared,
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

// The columns of the option, each also telling whether a phone-size window leaves it out: it
// does when it is not essential and at least one essential column is there to be shown.
export function describeColumns(keys) {
  const columns = (keys ?? []).map(describeColumn)
  const anyEssential = columns.some((column) => column.essential)
  return columns.map((column) => ({ ...column, secondary: anyEssential && !column.essential }))
}

// The grid columns of the list's rows: the selection box, the leading icon cells, then the
// columns. A percentage becomes a share of the width the fixed cells leave, so the columns
// always fill the row, whatever their sum; a column never becomes narrower than its values need
// (`widths`: the settings of neededWidth) plus its cell's padding, and when those needs exceed
// the window the row is wider than the window rather than cut. A phone shows the essential
// columns only, without the icon cells (their links are in the unfolded study). The width of the
// selection box and the padding of a cell are the style sheet's, smaller in a narrow window.
export function gridTemplate(columns, leadingCells, { widths = null, phone = false } = {}) {
  const track = (column) => {
    const least = widths ? `calc(${neededWidth(column.key, widths)}ch + var(--study-cell-padding))` : '0'
    const percent = /^(\d+(?:\.\d+)?)%$/.exec(column.width)
    return percent ? `minmax(${least}, ${percent[1]}fr)` : `minmax(${least}, ${column.width})`
  }
  const shown = phone ? columns.filter((column) => !column.secondary) : columns
  const icons = phone ? [] : Array(leadingCells).fill('32px')
  return ['var(--study-select-width)', ...icons, ...shown.map(track)].join(' ')
}

// The title, also the column's tooltip and its header's accessible name.
export function columnTitle(column, translate) {
  return column.titleKey ? translate(column.titleKey) : translateDicomTag(column.titleTag)
}

// The abbreviated title, shown when the whole one does not fit; null when there is none.
export function columnAbbreviation(column, translate) {
  return column.abbreviationKey ? translate(column.abbreviationKey) : null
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
