import { describe, it, expect, vi, afterEach } from 'vitest'
import { readFileSync, readdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createI18n } from 'vue-i18n'

// The catalogues are checked as files, with the real message formatter, and without the
// application's own set-up: a language whose tree, placeholders or markup drift from English
// shows up here rather than as a missing or broken text on screen.

// Under jsdom, URL is the document's and cannot address files.
const folder = dirname(fileURLToPath(import.meta.url))
const languages = ['en', 'de', 'es', 'fr', 'it', 'ka', 'ru', 'si', 'uk', 'zh']
const translations = languages.filter((language) => language !== 'en')

const catalogues = Object.fromEntries(
  languages.map((language) => [language, JSON.parse(readFileSync(join(folder, `${language}.json`), 'utf8'))]),
)

function flatten(tree, prefix = '', into = {}) {
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix + key
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      flatten(value, `${path}.`, into)
    } else {
      into[path] = value
    }
  }
  return into
}

// The same tree with every text blanked, so that toEqual reports missing and extra keys by path.
function shape(tree) {
  return Object.fromEntries(
    Object.entries(tree).map(([key, value]) => [key, value !== null && typeof value === 'object' ? shape(value) : typeof value]),
  )
}

const placeholderPattern = /\{([A-Za-z_][A-Za-z0-9_]*)\}/g
const placeholders = (text) => [...text.matchAll(placeholderPattern)].map((m) => m[1]).sort()
const tags = (text) => (text.match(/<\/?[a-z]+\s*\/?>/gi) ?? []).map((t) => t.toLowerCase()).sort()

// Null when the markup nests properly, otherwise a description of the first fault.
function markupFault(text) {
  const open = []
  for (const [tag] of text.matchAll(/<\/?[a-z]+\s*\/?>/gi)) {
    const name = tag.replace(/[</>\s]/g, '').toLowerCase()
    if (name === 'br') continue
    if (tag.startsWith('</')) {
      if (open.pop() !== name) return `unexpected ${tag}`
    } else {
      open.push(name)
    }
  }
  return open.length ? `unclosed <${open.at(-1)}>` : null
}

const english = flatten(catalogues.en)

// Texts that read the same as in English: an acronym everywhere, and words that the language
// shares with English.
// Column abbreviations of the Latin-script languages often read as the English ones.
const sharedAbbreviations = ['modalities', 'seriesCount', 'instancesCount', 'seriesAndInstancesCount'].map(
  (column) => `column_abbreviations.${column}`,
)
const sameAsEnglish = {
  all: ['settings.dicom_AET', 'column_abbreviations.PatientID'],
  de: ['labels.study_details_title', 'settings.labels_title', 'share.link', 'column_abbreviations.PatientName', ...sharedAbbreviations],
  es: ['error', 'failure.http_status', 'series_count_header', 'series_plural', 'settings.roles_title', ...sharedAbbreviations],
  fr: [
    'description',
    'instance',
    'instances',
    'patients',
    'trace',
    'settings.permissions',
    'menu',
    'column_abbreviations.StudyDate',
    'column_abbreviations.PatientName',
    'column_abbreviations.StudyDescription',
    ...sharedAbbreviations,
  ],
  it: ['file', 'menu', ...sharedAbbreviations],
  si: sharedAbbreviations,
}

describe('folder', () => {
  it('holds one catalogue per known language and nothing else', () => {
    const files = readdirSync(folder)
      .filter((name) => name.endsWith('.json'))
      .sort()
    expect(files).toEqual(languages.map((language) => `${language}.json`).sort())
  })
})

describe('English catalogue', () => {
  it('has the 266 keys in the groups the interface addresses', () => {
    expect(Object.keys(english)).toHaveLength(266)
    const groups = Object.entries(catalogues.en)
      .filter(([, value]) => typeof value === 'object')
      .map(([key]) => key)
      .sort()
    expect(groups).toEqual([
      'add_series',
      'column_abbreviations',
      'date_picker',
      'dicom_tags',
      'failure',
      'labels',
      'modify',
      'plugins',
      'retrieve_and_view',
      'send_to',
      'settings',
      'share',
      'token',
    ])
    expect(Object.keys(catalogues.en.plugins)).toEqual(['deferred_purge'])
  })

  it('labels exactly the DICOM tags that tables and dialogs show', () => {
    expect(Object.keys(catalogues.en.dicom_tags).sort()).toEqual(
      [
        'AccessionNumber',
        'BodyPartExamined',
        'InstanceNumber',
        'InstitutionName',
        'ModalitiesInStudy',
        'Modality',
        'NumberOfFrames',
        'NumberOfStudyRelatedSeries',
        'OtherPatientIDs',
        'PatientBirthDate',
        'PatientID',
        'PatientName',
        'PatientSex',
        'ProtocolName',
        'ReferringPhysicianName',
        'RequestingPhysician',
        'SOPInstanceUID',
        'SeriesDate',
        'SeriesDescription',
        'SeriesInstanceUID',
        'SeriesNumber',
        'SeriesTime',
        'StudyDate',
        'StudyDescription',
        'StudyID',
        'StudyInstanceUID',
        'StudyTime',
        'seriesCount',
      ].sort(),
    )
  })

  // Texts whose exact bytes matter: placeholders, doubled blanks, trailing blanks that join
  // with the next text, the one "<br>" without a slash, and spellings kept as they are.
  it.each([
    ['this_patient_has_other_studies', 'This patient has {count} studies in total.'],
    ['change_password', 'Change password'],
    ['date_picker.last_12_months', 'Last 12 months'],
    ['dicom_tags.Modality', 'Modality'],
    ['dicom_tags.OtherPatientIDs', 'Patient Other IDs'],
    ['plugins.deferred_purge.pending_files_count', 'Deferred Purge plugin: Files to delete'],
    ['add_series.uploaded_file', 'The file {name} ({size}) is of {type} type.'],
    ['add_series.unrecognized_file_format', 'Unrecognized file format.  Only PDF, image files and STL files are supported'],
    ['labels.added_labels_message_part_1_html', 'Added labels '],
    ['labels.added_labels_message_part_2_html', ' to <strong>{count}</strong> studies'],
    ['settings.plugins_not_enabled', 'Plugins that are loaded but not enabled or not configured correctly are '],
    [
      'settings.permissions_global_instructions_html',
      'Edit the permissions below and click <strong>Save</strong> to apply your modifications.<br>For each role, select the labels whose access is allowed and the allowed permissions.',
    ],
    [
      'modify.error_modify_any_study_tags_can_not_modify_patient_tags_because_of_other_studies_html',
      'Error while modifyting study tags: this patient has other studies.  You should use the <strong>Modify Patient tags</strong> function instead.',
    ],
    ['remote_dicom_browsing', 'You are currently browsing the <strong>{source}</strong> remote <strong>DICOM</strong> node'],
    ['send_to.peer-accelerator', 'Send to Morvane Peer (advanced-peer-accelerator)'],
    [
      'settings.available_labels_global_instructions_html',
      "Since you have enabled permissions and you are an administrator, this page enables you to create/delete the available labels.  Users won't be able to create other labels.<br/>Once you have updated this list, don't forget to click <strong>Save</strong> to apply your changes.",
    ],
  ])('%s reads exactly as written', (key, text) => {
    expect(english[key]).toBe(text)
  })
})

describe.each(translations)('%s catalogue', (language) => {
  const texts = flatten(catalogues[language])

  it('has exactly the English tree of keys', () => {
    expect(shape(catalogues[language])).toEqual(shape(catalogues.en))
  })

  it('has a non-empty text for every key', () => {
    const empty = Object.entries(texts).filter(([, text]) => typeof text !== 'string' || text.trim() === '')
    expect(empty).toEqual([])
  })

  it('keeps the placeholders and the markup of each English text', () => {
    const drift = Object.keys(english)
      .filter((key) => typeof texts[key] === 'string')
      .flatMap((key) => {
        const faults = []
        if (placeholders(texts[key]).join() !== placeholders(english[key]).join()) {
          faults.push(`${key}: placeholders ${placeholders(texts[key])}`)
        }
        if (tags(texts[key]).join() !== tags(english[key]).join()) {
          faults.push(`${key}: tags ${tags(texts[key])}`)
        }
        const fault = markupFault(texts[key])
        if (fault) faults.push(`${key}: ${fault}`)
        return faults
      })
    expect(drift).toEqual([])
  })

  it('keeps the blanks at the ends where texts are joined to others', () => {
    const edges = (text) => [/^\s/.test(text), /\s$/.test(text)]
    const drift = Object.keys(english)
      .filter((key) => typeof texts[key] === 'string')
      .filter((key) => edges(texts[key]).join() !== edges(english[key]).join())
    expect(drift).toEqual([])
  })

  it('translates every text, bar the few that read the same in this language', () => {
    const allowed = new Set([...sameAsEnglish.all, ...(sameAsEnglish[language] ?? [])])
    const copied = Object.keys(english).filter((key) => texts[key] === english[key] && !allowed.has(key))
    expect(copied).toEqual([])
  })
})

describe('formatting through the message library', () => {
  const i18n = createI18n({
    legacy: false,
    locale: 'en',
    fallbackLocale: 'en',
    messages: catalogues,
    missingWarn: false,
    fallbackWarn: false,
    warnHtmlMessage: false,
  })
  const { t } = i18n.global

  it('fills a count into the English text', () => {
    i18n.global.locale.value = 'en'
    expect(t('this_patient_has_other_studies', { count: 3 })).toBe('This patient has 3 studies in total.')
    expect(t('add_series.uploaded_file', { name: 'scan.pdf', size: '2 MB', type: 'PDF' })).toBe('The file scan.pdf (2 MB) is of PDF type.')
  })

  afterEach(() => vi.restoreAllMocks())

  // The formatter gives special meaning to characters such as "|" (plural forms), "@" (links to
  // other keys) and braces; a text that uses them by accident comes out cut or altered, or is
  // reported on the console as a text it cannot compile.
  it.each(languages)('renders every %s text as written, with only its placeholders filled', (language) => {
    const reports = []
    for (const channel of ['error', 'warn']) {
      vi.spyOn(console, channel).mockImplementation((...args) => reports.push(args.join(' ')))
    }
    i18n.global.locale.value = language
    const texts = flatten(catalogues[language])
    const altered = Object.entries(texts).flatMap(([key, text]) => {
      const values = Object.fromEntries(placeholders(text).map((name) => [name, `«${name}»`]))
      const expected = text.replace(placeholderPattern, (_, name) => values[name])
      const faults = []
      if (/[{}]/.test(text.replace(placeholderPattern, ''))) faults.push(`${key}: stray brace`)
      reports.length = 0
      const rendered = t(key, values)
      if (rendered !== expected) faults.push(`${key}: rendered as ${JSON.stringify(rendered)}`)
      if (reports.length) faults.push(`${key}: ${reports[0].split('\n')[0]}`)
      return faults
    })
    expect(altered).toEqual([])
  })
})
