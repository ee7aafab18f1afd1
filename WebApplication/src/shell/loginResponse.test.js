import { describe, expect, it } from 'vitest'
import { routeWithoutLoginResponse } from './loginResponse.js'

describe("the route after the identity provider's login", () => {
  it.each([
    { name: 'the root', path: '/&state=s1&session_state=x&code=c1', route: '/' },
    { name: 'a page', path: '/settings&state=s1&code=c1', route: '/settings' },
    {
      name: 'a filtered list keeps its filters',
      path: '/filtered-studies?PatientName=DOE*&state=s1&session_state=x&code=c1',
      route: '/filtered-studies?PatientName=DOE*',
    },
    { name: 'a route without a response is kept', path: '/settings', route: '/settings' },
    // Filter values keep their escapes: decoded, "&" would split a value and "+" become a blank.
    {
      name: 'escaped characters of the filters stay escaped',
      path: '/filtered-studies?PatientName=A%26B&StudyDescription=C%2B%2B%2050%25&expand&state=s1&code=c1',
      route: '/filtered-studies?PatientName=A%26B&StudyDescription=C%2B%2B%2050%25&expand',
    },
    {
      name: 'a route without a response keeps its escapes',
      path: '/filtered-studies?StudyDescription=Chest%20%232',
      route: '/filtered-studies?StudyDescription=Chest%20%232',
    },
  ])('$name', ({ path, route }) => {
    expect(routeWithoutLoginResponse(path)).toBe(route)
  })
})
