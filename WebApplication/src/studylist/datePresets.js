import { endOfMonth, startOfMonth, startOfWeek, endOfWeek, subDays, subMonths, subYears, startOfDay } from 'date-fns'

// The presets of the study-date picker, in the order shown, labelled with the current language.
// Weeks start on Monday.
const WEEK = { weekStartsOn: 1 }

const PRESETS = [
  ['date_picker.today', (today) => [today, today]],
  ['date_picker.yesterday', (today) => [subDays(today, 1), subDays(today, 1)]],
  ['date_picker.this_week', (today) => [startOfWeek(today, WEEK), today]],
  ['date_picker.last_week', (today) => [startOfWeek(subDays(today, 7), WEEK), startOfDay(endOfWeek(subDays(today, 7), WEEK))]],
  ['date_picker.this_month', (today) => [startOfMonth(today), startOfDay(endOfMonth(today))]],
  ['date_picker.last_month', (today) => [startOfMonth(subMonths(today, 1)), startOfDay(endOfMonth(subMonths(today, 1)))]],
  ['date_picker.last_12_months', (today) => [subYears(today, 1), today]],
]

export function datePresets(translate, now = new Date()) {
  const today = startOfDay(now)
  return PRESETS.map(([key, range]) => ({ label: translate(key), value: range(today) }))
}
