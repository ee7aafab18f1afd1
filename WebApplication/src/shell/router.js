import { createRouter, createWebHashHistory } from 'vue-router'
import SideBar from './SideBar.vue'
import NotFound from './NotFound.vue'
import StudyList from '../studylist/StudyList.vue'

// The page is served at a path ending with "/"; the router's base is that path without it.
export function createAppRouter(pagePath) {
  const base = pagePath.endsWith('/') ? pagePath.slice(0, -1) : pagePath
  return createRouter({
    history: createWebHashHistory(base),
    routes: [
      { path: '/', alias: '/index.html', components: { SideBarView: SideBar, ContentView: StudyList } },
      { path: '/:pathMatch(.*)', components: { SideBarView: SideBar, ContentView: NotFound } },
    ],
  })
}
