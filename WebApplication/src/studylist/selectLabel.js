import { computed, inject, provide } from 'vue'
import { translate } from '../i18n.js'

// The name of each row's check box: "select_study" with the row's patient and date. The list
// translates it once per language and each row only puts in its two values, rather than one
// translation per row (a noticeable share of drawing a thousand rows). The values go in as they
// are: the name is text, never markup.
const SELECT_LABEL = Symbol("the rows' check box name")
const PATIENT = '\u0001'
const DATE = '\u0002'

// (values) => the name, from `translate(key, values)` of the current language.
export function selectLabelFormat(translate) {
  const text = translate('select_study', { patient: PATIENT, date: DATE })
  // the patient goes in last, so that nothing in it is taken for the date's place
  return ({ patient, date }) =>
    text
      .split(PATIENT)
      .map((part) => part.split(DATE).join(date))
      .join(patient)
}

const currentFormat = () => computed(() => selectLabelFormat(translate))

export function provideSelectLabel() {
  provide(SELECT_LABEL, currentFormat())
}

// The list's format; a row outside a list makes its own.
export function useSelectLabel() {
  return inject(SELECT_LABEL, currentFormat, true)
}
