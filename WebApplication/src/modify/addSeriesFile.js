import { isDateTag } from '../helpers/dicomTags.js'
import { fromDicomDate, toDicomDate } from '../helpers/dicomDates.js'

// What the add-series dialog makes of the chosen file: its kind, the size shown, and the tags the
// new series starts with.

// "pdf", "image", "stl", or "" when the file is none of them.
export function seriesTypeOf(file) {
  const type = file?.type ?? ''
  if (type === 'application/pdf') {
    return 'pdf'
  }
  if (type.startsWith('image/')) {
    return 'image'
  }
  if (type === '' && /\.stl$/i.test(file?.name ?? '')) {
    return 'stl'
  }
  return ''
}

const MEGABYTE = 1024 * 1024

export const formatFileSize = (bytes) => (bytes > MEGABYTE ? `${(bytes / MEGABYTE).toFixed(2)} MB` : `${(bytes / 1024).toFixed(2)} KB`)

// The default tags of a type, in their order, with the date keywords replaced. A date tag's value
// that is neither a keyword nor a DICOM date is left empty.
export function defaultTagsFor(type, defaultTags, { today, studyDate, fileDate }) {
  const keywords = {
    $TODAY$: toDicomDate(today),
    $STUDY_DATE$: studyDate ?? '',
    $FILE_DATE$: fileDate ? toDicomDate(fileDate) : '',
  }
  return Object.fromEntries(
    Object.entries(defaultTags?.[type] ?? {}).map(([tag, value]) => {
      if (!isDateTag(tag)) {
        return [tag, String(value)]
      }
      const text = value in keywords ? keywords[value] : String(value)
      return [tag, fromDicomDate(text) ? text : '']
    }),
  )
}

// The tags sent: an acquisition and a content date default to the series date.
export function tagsToCreate(tags) {
  const result = { ...tags }
  for (const tag of ['AcquisitionDate', 'ContentDate']) {
    if (!result[tag] && result.SeriesDate) {
      result[tag] = result.SeriesDate
    }
  }
  return result
}
