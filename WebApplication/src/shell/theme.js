// Bootstrap's colour mode follows the theme that customizable/custom.css names in
// "--bootstrap-theme". That sheet may arrive after the application starts: the theme is read
// at once and again when `sheet` (the sheet's link) has loaded. A sheet that fails to load
// leaves the colour mode the server wrote into the page.
export function applyThemeWhenKnown(document, sheet) {
  const root = document.documentElement
  const apply = () => {
    const theme = document.defaultView.getComputedStyle(root).getPropertyValue('--bootstrap-theme').trim()
    if (theme) {
      root.setAttribute('data-bs-theme', theme)
    }
    return theme !== ''
  }
  if (!apply()) {
    sheet?.addEventListener('load', apply, { once: true })
  }
}

// The administrator's style sheet (theme variables first, then their own rules) comes after
// every built-in style sheet so that it overrides the built-in styles. Parts of the application
// loaded later add their sheets at the end of the head: at the end of the body, this one stays
// after them.
export function linkCustomStyleSheet(document) {
  const link = document.createElement('link')
  link.rel = 'stylesheet'
  link.href = 'customizable/custom.css'
  document.body.appendChild(link)
  return link
}
