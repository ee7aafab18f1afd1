import { defineAsyncComponent, h } from 'vue'
import { createRouter, createWebHashHistory } from 'vue-router'
import SideBar from './SideBar.vue'
import NotFound from './NotFound.vue'
import StudyList from '../studylist/StudyList.vue'
import OptionalPage from '../settings/OptionalPage.vue'

// Pages that only some users open are fetched when first shown, and only for the users whose
// option turns them on.
function optionalPage(option, load) {
  const page = defineAsyncComponent(load)
  return { name: 'OptionalPage', render: () => h(OptionalPage, { option, page }) }
}
const SystemInfo = optionalPage('EnableSettings', () => import('../settings/SystemInfo.vue'))
const AvailableLabels = optionalPage('EnablePermissionsEdition', () => import('../settings/AvailableLabels.vue'))
const RolePermissions = optionalPage('EnablePermissionsEdition', () => import('../settings/RolePermissions.vue'))

const withSideBar = (content) => ({ SideBarView: SideBar, ContentView: content })

// The identity provider's login response comes back as "...&state=..." in the fragment; it is
// not a page of ours, and the start-up removes it from the address.
const cancelLoginResponse = (to) => (to.fullPath.includes('&state=') ? false : true)
const NOT_FOUND_PATH = '/:pathMatch(.*)'

// The page is served at a path ending with "/"; the router's base is that path without it.
export function createAppRouter(pagePath) {
  const base = pagePath.endsWith('/') ? pagePath.slice(0, -1) : pagePath
  const router = createRouter({
    history: createWebHashHistory(base),
    routes: [
      { path: '/', alias: '/index.html', components: withSideBar(StudyList) },
      { path: '/filtered-studies', components: withSideBar(StudyList) },
      { path: '/settings', components: withSideBar(SystemInfo) },
      { path: '/settings-labels', components: withSideBar(AvailableLabels) },
      { path: '/settings-permissions', components: withSideBar(RolePermissions) },
      { path: NOT_FOUND_PATH, components: withSideBar(NotFound) },
    ],
  })
  // A route's own guard runs only when it is entered, not when a not-found page goes to another
  // path of the same catch-all route: every navigation to that route is checked here instead.
  router.beforeEach((to) => (to.matched[0]?.path === NOT_FOUND_PATH ? cancelLoginResponse(to) : true))
  return router
}
