// Which actions a button group offers, decided in one place from the group's context:
//   level            "study", "series", "instance" or "bulk"
//   isLocal          the list shows the local archive
//   options          UiOptions as the configuration answered them (already narrowed to the
//                    user's permissions)
//   plugins          the sibling extensions ("Plugins" of the configuration answer)
//   apiVersion       the host's "ApiVersion"
//   selectionCount   number of selected studies (bulk)
//   isWholeSlide     a series of whole-slide images (series level)
//   peers, dicomWebServers, dicomModalities   the send targets
// Templates call can(context, action) to show a button and isEnabled(context, action) to let it
// be clicked.

export const isSiblingPresent = (plugins, id) => {
  const record = plugins?.[id]
  return record !== undefined && record !== null && record.Enabled !== false
}

const option = (context, name) => context.options?.[name] === true
const atLevel = (context, ...levels) => levels.includes(context.level)
const hasSelection = (context) => (context.selectionCount ?? 0) > 0
const bulkNeedsSelection = (context) => context.level !== 'bulk' || hasSelection(context)
const nonEmpty = (list) => Array.isArray(list) && list.length > 0

// Send targets, one sub-menu each, in display order.
export function sendTargetKinds(context) {
  const kinds = []
  if (nonEmpty(context.peers)) {
    kinds.push('peer')
    if (isSiblingPresent(context.plugins, 'peer-accelerator')) {
      kinds.push('peer-accelerator')
    }
  }
  if (nonEmpty(context.dicomWebServers)) {
    kinds.push('dicom-web')
  }
  if (nonEmpty(context.dicomModalities)) {
    kinds.push('dicom')
  }
  return kinds
}

const apiAtLeast22 = (context) => Number(context.apiVersion ?? 0) >= 22

// action: [shown, enabled]; enabled is consulted only for shown actions, and defaults to true.
const RULES = {
  preview: [(c) => c.isLocal && atLevel(c, 'instance')],
  'whole-slide-viewer': [(c) => c.isLocal && atLevel(c, 'series') && isSiblingPresent(c.plugins, 'slidescope') && c.isWholeSlide === true],
  'download-zip': [(c) => c.isLocal && option(c, 'EnableDownloadZip') && atLevel(c, 'study', 'series')],
  'download-bulk-zip': [(c) => apiAtLeast22(c) && c.isLocal && option(c, 'EnableDownloadZip') && atLevel(c, 'bulk'), hasSelection],
  'download-dicomdir': [(c) => c.isLocal && option(c, 'EnableDownloadDicomDir') && atLevel(c, 'study', 'series')],
  'download-bulk-dicomdir': [
    (c) => apiAtLeast22(c) && c.isLocal && option(c, 'EnableDownloadDicomDir') && atLevel(c, 'bulk'),
    hasSelection,
  ],
  'download-dicom-file': [(c) => c.isLocal && option(c, 'EnableDownloadDicomFile') && atLevel(c, 'instance')],
  // "bulk needs a selection" hides these buttons; the bulk downloads and labels only grey out.
  delete: [(c) => c.isLocal && option(c, 'EnableDeleteResources') && bulkNeedsSelection(c)],
  share: [
    (c) =>
      c.isLocal &&
      option(c, 'EnableShares') &&
      isSiblingPresent(c.plugins, 'authorization') &&
      atLevel(c, 'study', 'bulk') &&
      bulkNeedsSelection(c),
  ],
  modify: [(c) => c.isLocal && atLevel(c, 'study', 'series') && option(c, 'EnableModification')],
  anonymize: [(c) => c.isLocal && atLevel(c, 'study', 'series') && option(c, 'EnableAnonymization')],
  'add-series': [(c) => c.isLocal && option(c, 'EnableAddSeries') && atLevel(c, 'study')],
  'api-view': [(c) => c.isLocal && option(c, 'EnableApiViewMenu') && !atLevel(c, 'bulk')],
  'bulk-labels': [(c) => atLevel(c, 'bulk') && c.isLocal && option(c, 'EnableEditLabels'), hasSelection],
  'send-to': [(c) => c.isLocal && option(c, 'EnableSendTo') && sendTargetKinds(c).length > 0 && bulkNeedsSelection(c)],
  retrieve: [(c) => !c.isLocal && bulkNeedsSelection(c)],
}

export const ACTIONS = Object.keys(RULES)

function rule(action) {
  if (!Object.hasOwn(RULES, action)) {
    throw new Error(`unknown action "${action}"`)
  }
  return RULES[action]
}

export const can = (context, action) => rule(action)[0](context) === true

export function isEnabled(context, action) {
  const [shown, enabled] = rule(action)
  return shown(context) === true && (enabled ? enabled(context) === true : true)
}
