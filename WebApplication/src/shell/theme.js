// Bootstrap's colour mode follows the theme that customizable/custom.css names in
// "--bootstrap-theme". That sheet may arrive after the application starts: until the property
// has a value, look again every 100 milliseconds.
export function applyThemeWhenKnown(document, retry = (again) => setTimeout(again, 100)) {
  const root = document.documentElement
  const theme = document.defaultView.getComputedStyle(root).getPropertyValue('--bootstrap-theme').trim()
  if (theme) {
    root.setAttribute('data-bs-theme', theme)
  } else {
    retry(() => applyThemeWhenKnown(document, retry))
  }
}

// The administrator's style sheet (theme variables first, then their own rules) comes last in
// the head so that it overrides the built-in styles.
export function linkCustomStyleSheet(document) {
  const link = document.createElement('link')
  link.rel = 'stylesheet'
  link.href = 'customizable/custom.css'
  document.head.appendChild(link)
  return link
}
