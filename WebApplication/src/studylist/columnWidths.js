import { formatDateForDisplay } from '../helpers/index.js'

// The least width a column of the list keeps, so that the values it shows stay readable whatever
// the window: dates in the display format, modalities, counts; the rest of the row is shared out
// by the columns' percentages as before. Widths are in ch (the width of "0" in the row's font),
// so they follow the font size; the rows are grids of one template each, which cannot size a
// column by its content, so the width is worked out from the texts a column can show.

// Estimated width of a text in ch. Digits are exactly 1ch in the usual interface fonts; the
// estimate of the other characters errs on the wide side.
export function textWidth(text) {
  let width = 0
  for (const character of String(text)) {
    if (character >= '0' && character <= '9') {
      width += 1
    } else if (/[\s\p{P}\p{S}]/u.test(character)) {
      width += 0.7
    } else if (/[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60]/u.test(character)) {
      width += 1.8
    } else if (character !== character.toLowerCase()) {
      width += 1.3
    } else {
      width += 1.05
    }
  }
  return Math.ceil(width * 2) / 2
}

// Every length a date can take in a display format: one day of each weekday of each month.
function dateSamples(format) {
  const samples = []
  for (let month = 1; month <= 12; month++) {
    for (let day = 22; day <= 28; day++) {
      samples.push(formatDateForDisplay(`2000${String(month).padStart(2, '0')}${day}`, format))
    }
  }
  return samples
}

const widestOf = (texts) => Math.max(0, ...texts.map(textWidth))

const dateWidths = new Map()
function dateWidth(format) {
  if (!dateWidths.has(format)) {
    dateWidths.set(format, widestOf(dateSamples(format)))
  }
  return dateWidths.get(format)
}

// The modality drop-down's arrow and padding, in ch.
const MODALITY_BUTTON_EXTRA = 4

// What each column must show: a function of the settings ({ dateFormat, modalityButtonTexts }).
const NEEDED = Object.freeze({
  StudyDate: ({ dateFormat }) => dateWidth(dateFormat),
  PatientBirthDate: ({ dateFormat }) => dateWidth(dateFormat),
  // two modalities, and the filter's button reading "All" (or "None") in the interface language
  modalities: ({ modalityButtonTexts }) => Math.max(textWidth('CT,MR'), widestOf(modalityButtonTexts) + MODALITY_BUTTON_EXTRA),
  seriesCount: () => textWidth('9999'),
  instancesCount: () => textWidth('99999'),
  seriesAndInstancesCount: () => textWidth('99/9999'),
  // Free texts have no natural width: a floor that keeps a name or a word recognisable.
  PatientName: () => 10,
  StudyDescription: () => 8,
  // identifiers are read whole more often than not
  PatientID: () => 9,
  AccessionNumber: () => 9,
})
const OTHER_COLUMN = 6

// The least width of a column's text, in ch.
export function neededWidth(columnKey, { dateFormat = 'yyyyMMdd', modalityButtonTexts = [] } = {}) {
  return Object.hasOwn(NEEDED, columnKey) ? NEEDED[columnKey]({ dateFormat, modalityButtonTexts }) : OTHER_COLUMN
}
