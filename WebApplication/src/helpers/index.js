// Small helpers shared by the screens: titles, names, tags, dates, clipboard, label alphabet.
export { getResourceTitle } from './resourceTitle.js'
export { formatPatientName, setPatientNameFormatting } from './patientName.js'
export { translateDicomTag, setTranslateDicomTags, attachTagCatalogue, isDateTag } from './dicomTags.js'
export { toDicomDate, fromDicomDate, parseDateForDatePicker, dicomDateFromDatePicker, formatDateForDisplay } from './dicomDates.js'
export { copyToClipboard } from './clipboard.js'
export { filterLabel } from './labelAlphabet.js'
