// The permissions page's model: each role's selection (label permissions, global permissions,
// authorised labels), and the roles document written back from the selections.

export const GLOBAL_PERMISSIONS = ['admin-permissions', 'edit-labels', 'q-r-remote-modalities', 'settings', 'upload']
const ALL = 'all'
const ADMIN = 'admin-permissions'
const EVERY_LABEL = '*'

// The permissions the extension lists, split into those that apply to the studies of a role's
// labels and those that do not.
export function splitPermissions(listed) {
  const known = (listed ?? []).filter((permission) => permission !== ALL)
  return {
    labelPermissions: known.filter((permission) => !GLOBAL_PERMISSIONS.includes(permission)),
    globalPermissions: known.filter((permission) => GLOBAL_PERMISSIONS.includes(permission)),
  }
}

// What the page shows of a role. "all" selects every listed permission, except that it never
// stands for "admin-permissions": a role has that one only when it says so.
export function roleSelection(role, { labelPermissions, globalPermissions }) {
  const held = role?.permissions ?? []
  const holdsAll = held.includes(ALL)
  const selected = (permission) => held.includes(permission) || (holdsAll && permission !== ADMIN)
  const authorized = role?.['authorized-labels'] ?? []
  const allLabels = authorized.includes(EVERY_LABEL)
  return {
    labelPermissions: labelPermissions.filter(selected),
    globalPermissions: globalPermissions.filter(selected),
    labels: allLabels ? [] : [...authorized],
    allLabels,
  }
}

const sameMembers = (a, b) => a.length === b.length && a.every((item) => b.includes(item))

function sameSelection(a, b) {
  return (
    a.allLabels === b.allLabels &&
    sameMembers(a.labels, b.labels) &&
    sameMembers(a.labelPermissions, b.labelPermissions) &&
    sameMembers(a.globalPermissions, b.globalPermissions)
  )
}

// The role records the administrator changed, by name: only the listed permissions the page
// selected are written, and every other member of the role is kept. A role whose selection is
// still what it loaded is not in the answer, whatever its record holds (an "all" stays "all").
export function editedRoles(loadedDocument, selections, lists) {
  const edited = {}
  for (const [name, selection] of Object.entries(selections)) {
    const loaded = loadedDocument?.roles?.[name]
    if (sameSelection(selection, roleSelection(loaded, lists))) {
      continue
    }
    edited[name] = {
      ...loaded,
      permissions: [
        ...lists.labelPermissions.filter((permission) => selection.labelPermissions.includes(permission)),
        ...lists.globalPermissions.filter((permission) => selection.globalPermissions.includes(permission)),
      ],
      'authorized-labels': selection.allLabels ? [EVERY_LABEL] : [...selection.labels],
    }
  }
  return edited
}

// The document as the page would write it over `baseDocument`: the edited roles replace theirs,
// every other role and member stays as `baseDocument` has it.
export function currentRoles(baseDocument, loadedDocument, selections, lists) {
  return { ...baseDocument, roles: { ...baseDocument?.roles, ...editedRoles(loadedDocument, selections, lists) } }
}

export function rolesChanged(loadedDocument, selections, lists) {
  return JSON.stringify(loadedDocument) !== JSON.stringify(currentRoles(loadedDocument, loadedDocument, selections, lists))
}

export const sortedRoleNames = (document) => Object.keys(document?.roles ?? {}).sort()
