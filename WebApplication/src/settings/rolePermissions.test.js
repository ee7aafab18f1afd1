import { describe, it, expect } from 'vitest'
import { currentRoles, editedRoles, roleSelection, rolesChanged, splitPermissions } from './rolePermissions.js'

const LISTED = ['all', 'view', 'download', 'delete', 'admin-permissions', 'edit-labels', 'settings', 'upload']
const lists = splitPermissions(LISTED)

const loaded = () => ({
  'available-labels': ['teaching', 'research'],
  'some-member': { kept: true },
  roles: {
    admin: { permissions: ['all', 'admin-permissions'], 'authorized-labels': ['*'] },
    doctor: { permissions: ['all'], 'authorized-labels': ['*'], note: 'kept' },
    student: { permissions: ['view'], 'authorized-labels': ['teaching'] },
  },
})

const selectionsOf = (document) =>
  Object.fromEntries(Object.entries(document.roles).map(([name, role]) => [name, roleSelection(role, lists)]))

describe('the listed permissions', () => {
  it('are split into label-based and global ones, without "all"', () => {
    expect(lists).toEqual({
      labelPermissions: ['view', 'download', 'delete'],
      globalPermissions: ['admin-permissions', 'edit-labels', 'settings', 'upload'],
    })
  })
})

describe('a role as the page shows it', () => {
  it.each([
    [
      '"all" with "admin-permissions"',
      loaded().roles.admin,
      {
        labelPermissions: ['view', 'download', 'delete'],
        globalPermissions: ['admin-permissions', 'edit-labels', 'settings', 'upload'],
        labels: [],
        allLabels: true,
      },
    ],
    [
      '"all" alone never stands for "admin-permissions"',
      loaded().roles.doctor,
      {
        labelPermissions: ['view', 'download', 'delete'],
        globalPermissions: ['edit-labels', 'settings', 'upload'],
        labels: [],
        allLabels: true,
      },
    ],
    [
      'explicit permissions and labels',
      loaded().roles.student,
      { labelPermissions: ['view'], globalPermissions: [], labels: ['teaching'], allLabels: false },
    ],
    [
      'a permission the extension does not list is not shown',
      { permissions: ['view', 'unknown'], 'authorized-labels': [] },
      { labelPermissions: ['view'], globalPermissions: [], labels: [], allLabels: false },
    ],
  ])('%s', (_, role, shown) => {
    expect(roleSelection(role, lists)).toEqual(shown)
  })
})

describe('the roles written back', () => {
  it('visiting every role without a change changes nothing, and "all" stays "all"', () => {
    const document = loaded()
    expect(rolesChanged(document, selectionsOf(document), lists)).toBe(false)
    expect(currentRoles(document, document, selectionsOf(document), lists)).toEqual(loaded())
  })

  it.each([
    [
      'an edited "all" role is written with the listed permissions, without gaining "admin-permissions"',
      'doctor',
      (selection) => {
        selection.labelPermissions = selection.labelPermissions.filter((p) => p !== 'delete')
      },
      { permissions: ['view', 'download', 'edit-labels', 'settings', 'upload'], 'authorized-labels': ['*'], note: 'kept' },
    ],
    [
      'an edited "all" role that had "admin-permissions" keeps it',
      'admin',
      (selection) => {
        selection.globalPermissions = selection.globalPermissions.filter((p) => p !== 'upload')
      },
      { permissions: ['view', 'download', 'delete', 'admin-permissions', 'edit-labels', 'settings'], 'authorized-labels': ['*'] },
    ],
    [
      '"*" labels are written when the all-labels flag is set',
      'student',
      (selection) => {
        selection.allLabels = true
        selection.labels = []
      },
      { permissions: ['view'], 'authorized-labels': ['*'] },
    ],
    [
      'chosen labels replace "*" when the flag is cleared',
      'doctor',
      (selection) => {
        selection.allLabels = false
        selection.labels = ['research']
      },
      { permissions: ['view', 'download', 'delete', 'edit-labels', 'settings', 'upload'], 'authorized-labels': ['research'], note: 'kept' },
    ],
    [
      'permissions are written in the listed order, whatever the order of the clicks',
      'student',
      (selection) => {
        selection.globalPermissions = ['upload']
        selection.labelPermissions = ['delete', 'view']
      },
      { permissions: ['view', 'delete', 'upload'], 'authorized-labels': ['teaching'] },
    ],
  ])('%s', (_, name, edit, written) => {
    const document = loaded()
    const selections = selectionsOf(document)
    edit(selections[name])
    expect(rolesChanged(document, selections, lists)).toBe(true)
    expect(Object.keys(editedRoles(document, selections, lists))).toEqual([name])
    const result = currentRoles(document, document, selections, lists)
    expect(result.roles[name]).toEqual(written)
    for (const other of Object.keys(document.roles).filter((role) => role !== name)) {
      expect(result.roles[other]).toEqual(loaded().roles[other])
    }
    expect(result['some-member']).toEqual({ kept: true })
  })

  it('an edit undone is no change', () => {
    const document = loaded()
    const selections = selectionsOf(document)
    selections.student.labelPermissions = ['view', 'download']
    selections.student.labelPermissions = ['view']
    expect(rolesChanged(document, selections, lists)).toBe(false)
  })

  it('over a fresh document, roles and labels added meanwhile are kept and only edited roles replaced', () => {
    const document = loaded()
    const selections = selectionsOf(document)
    selections.student.labels = ['teaching', 'research']
    const fresh = loaded()
    fresh['available-labels'] = ['teaching', 'research', 'new']
    fresh.roles.nurse = { permissions: ['all'], 'authorized-labels': ['*'] }
    fresh.roles.doctor = { permissions: ['view'], 'authorized-labels': ['*'] }
    const saved = currentRoles(fresh, document, selections, lists)
    expect(saved['available-labels']).toEqual(['teaching', 'research', 'new'])
    expect(saved.roles.nurse).toEqual({ permissions: ['all'], 'authorized-labels': ['*'] })
    expect(saved.roles.doctor).toEqual({ permissions: ['view'], 'authorized-labels': ['*'] })
    expect(saved.roles.student).toEqual({ permissions: ['view'], 'authorized-labels': ['teaching', 'research'] })
  })
})
