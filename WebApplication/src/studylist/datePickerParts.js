// What a date field needs once it is a picker: the picker itself and the reading of typed dates,
// in one chunk loaded after the list's first rows (the date library's parser comes with them).
// Named one by one: a module handed over whole would make the bundler add a helper chunk that
// every page must preload.
export { VueDatePicker } from '@vuepic/vue-datepicker'
export { parseTypedDate, parseTypedRange, rangeSeparators } from './typedDates.js'
