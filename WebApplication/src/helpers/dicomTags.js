// Display names of DICOM tags. With the option TranslateDicomTags on, a tag whose catalogue has a
// "dicom_tags." entry is shown by that text; otherwise by its own name.

let translate_ = false
let catalogue_ = null

// The page's vue-i18n instance (or its global composer).
export function attachTagCatalogue(i18n) {
  catalogue_ = i18n?.global ?? i18n ?? null
}

export function setTranslateDicomTags(enabled) {
  translate_ = enabled === true
}

function hasEntry(key) {
  if (catalogue_.te(key)) {
    return true
  }
  // a legacy VueI18n instance holds the fallback as text, a composer as a reference
  const fallback = catalogue_.fallbackLocale?.value ?? catalogue_.fallbackLocale
  return typeof fallback === 'string' && catalogue_.te(key, fallback)
}

export function translateDicomTag(tag) {
  if (!translate_ || !catalogue_) {
    return tag
  }
  const key = `dicom_tags.${tag}`
  return hasEntry(key) ? catalogue_.t(key) : tag
}

const DATE_TAGS = new Set(['StudyDate', 'PatientBirthDate', 'SeriesDate', 'AcquisitionDate', 'ContentDate'])

export const isDateTag = (tag) => DATE_TAGS.has(tag)
