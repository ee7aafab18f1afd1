import { createRouter, createWebHashHistory } from 'vue-router'
import SideBar from './SideBar.vue'
import NotFound from './NotFound.vue'
import StudyList from '../studylist/StudyList.vue'

// Pages that only some users open are fetched when first shown.
const SettingsPage = () => import('./PagePending.vue')

const withSideBar = (content) => ({ SideBarView: SideBar, ContentView: content })

// The identity provider's login response comes back as "...&state=..." in the fragment; it is
// not a page of ours, and the start-up removes it from the address.
const cancelLoginResponse = (to) => (to.fullPath.includes('&state=') ? false : true)

// The page is served at a path ending with "/"; the router's base is that path without it.
export function createAppRouter(pagePath) {
  const base = pagePath.endsWith('/') ? pagePath.slice(0, -1) : pagePath
  return createRouter({
    history: createWebHashHistory(base),
    routes: [
      { path: '/', alias: '/index.html', components: withSideBar(StudyList) },
      { path: '/filtered-studies', components: withSideBar(StudyList) },
      { path: '/settings', components: withSideBar(SettingsPage) },
      { path: '/settings-labels', components: withSideBar(SettingsPage) },
      { path: '/settings-permissions', components: withSideBar(SettingsPage) },
      { path: '/:pathMatch(.*)', components: withSideBar(NotFound), beforeEnter: cancelLoginResponse },
    ],
  })
}
