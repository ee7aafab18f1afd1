import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { openBuiltApplication } from './builtApplication.js'

let app

beforeAll(async () => {
  app = await openBuiltApplication()
})
afterAll(() => app?.dispose())

const parse = (html) => new DOMParser().parseFromString(html, 'text/html')

const pages = [
  { file: 'index.html', title: '...', script: 'main', mount: 'app' },
  { file: 'token-landing.html', title: 'LMA Token landing', script: 'landing', mount: 'app-landing' },
  { file: 'retrieve-and-view.html', title: 'LMA Retrieve and view', script: 'retrieve', mount: 'app-retrieve-and-view' },
]

// Every asset must get a content type from the server's extension table.
const servedExtensions = ['.js', '.css', '.png', '.woff', '.woff2', '.ttf']

function pageReferences(doc) {
  return {
    moduleScripts: [...doc.querySelectorAll('script[type="module"]')].map((s) => s.getAttribute('src')),
    preloads: [...doc.querySelectorAll('link[rel="modulepreload"]')].map((l) => l.getAttribute('href')),
    styleSheets: [...doc.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')),
    icons: [...doc.querySelectorAll('link[rel="icon"]')].map((l) => l.getAttribute('href')),
  }
}

const hashedAsset = (name, extension) => new RegExp(`^\\./assets/${name}-[\\w-]{8}\\.${extension}$`)

describe.each(pages)('entry page $file', ({ file, title, script, mount }) => {
  it('is an English UTF-8 document with a device-width viewport and its title', () => {
    const doc = parse(app.text(file))
    expect(doc.documentElement.getAttribute('lang')).toBe('en')
    expect(doc.querySelector('meta[charset]').getAttribute('charset').toLowerCase()).toBe('utf-8')
    expect(doc.querySelector('meta[name="viewport"]').getAttribute('content')).toContain('width=device-width')
    expect(doc.title).toBe(title)
  })

  it('declares its encoding within its first 1024 bytes, where browsers look for it', () => {
    const bytes = app.read(file)
    const declaration = bytes.indexOf('<meta charset="UTF-8">')
    expect(declaration).toBeGreaterThan(-1)
    expect(declaration + '<meta charset="UTF-8">'.length).toBeLessThanOrEqual(1024)
  })

  it('refuses to send its address as a referrer, before it requests anything', () => {
    const doc = parse(app.text(file))
    const policy = doc.querySelector('meta[name="referrer"]')
    expect(policy.getAttribute('content')).toBe('no-referrer')
    const requesting = doc.head.querySelector('script, link')
    expect(policy.compareDocumentPosition(requesting) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy()
  })

  it('has the mount element alone in its body', () => {
    const body = parse(app.text(file)).body
    expect(body.children.length).toBe(1)
    expect(body.firstElementChild.tagName).toBe('DIV')
    expect(body.firstElementChild.id).toBe(mount)
    expect(body.textContent.trim()).toBe('')
  })

  it('loads one module script, preloads the shared chunk and links the shared and its own style sheet', () => {
    const refs = pageReferences(parse(app.text(file)))
    expect(refs.icons).toEqual(['./favicon.ico'])
    expect(refs.moduleScripts).toHaveLength(1)
    expect(refs.moduleScripts[0]).toMatch(hashedAsset(script, 'js'))
    expect(refs.preloads).toHaveLength(1)
    expect(refs.preloads[0]).toMatch(hashedAsset('index', 'js'))
    expect(refs.styleSheets).toHaveLength(2)
    expect(refs.styleSheets[0]).toMatch(hashedAsset('index', 'css'))
    expect(refs.styleSheets[1]).toMatch(hashedAsset(script, 'css'))
  })

  it('refers only to files of the build, relatively to its own directory', () => {
    const refs = pageReferences(parse(app.text(file)))
    const built = new Set(app.list('assets'))
    for (const ref of [...refs.moduleScripts, ...refs.preloads, ...refs.styleSheets]) {
      expect(ref.startsWith('./assets/')).toBe(true)
      expect(built.has(ref.slice('./assets/'.length))).toBe(true)
    }
  })

  it('imports the very chunk that it preloads', () => {
    const refs = pageReferences(parse(app.text(file)))
    const entry = app.text(refs.moduleScripts[0].slice(2))
    expect(entry).toContain(`"./${refs.preloads[0].slice('./assets/'.length)}"`)
  })
})

describe('compile hints', () => {
  const HINT = '//# allFunctionsCalledOnLoad'
  const firstLine = (asset) => app.text(asset.slice(2)).split('\n', 1)[0]

  it.each(pages)('$file: the script and the chunk it preloads start with the hint to compile them whole', ({ file }) => {
    const refs = pageReferences(parse(app.text(file)))
    expect([...refs.moduleScripts, ...refs.preloads].map(firstLine)).toEqual([HINT, HINT])
  })

  it('chunks loaded later carry no hint: they are compiled as they are used', () => {
    const loadedByPages = new Set(pages.flatMap(({ file }) => Object.values(pageReferences(parse(app.text(file)))).flat()))
    const later = app.list('assets').filter((name) => name.endsWith('.js') && !loadedByPages.has(`./assets/${name}`))
    expect(later.length).toBeGreaterThan(0)
    for (const name of later) {
      expect(app.text(`assets/${name}`)).not.toContain(HINT)
    }
  })
})

describe('the three pages together', () => {
  it('share one chunk and one shared style sheet', () => {
    const all = pages.map(({ file }) => pageReferences(parse(app.text(file))))
    expect(new Set(all.map((refs) => refs.preloads[0])).size).toBe(1)
    expect(new Set(all.map((refs) => refs.styleSheets[0])).size).toBe(1)
    expect(new Set(all.map((refs) => refs.moduleScripts[0])).size).toBe(3)
  })
})

describe('main entry page', () => {
  const themeAttribute = 'data-bs-theme="light"'

  it('writes the theme attribute text exactly once, on its root element', () => {
    const html = app.text('index.html')
    expect(themeAttribute).toHaveLength(21)
    expect(html.split(themeAttribute)).toHaveLength(2)
    expect(html).toMatch(/<html [^>]*data-bs-theme="light"[^>]*>/)
    expect(parse(html).documentElement.getAttribute('data-bs-theme')).toBe('light')
  })

  it('runs the redirect of the application root before any module script', () => {
    const html = app.text('index.html')
    const inline = html.indexOf('<script>')
    expect(inline).toBeGreaterThan(-1)
    expect(inline).toBeLessThan(html.indexOf('<script type="module"'))
  })

  const redirects = [
    { name: 'adds the final slash to the application root', href: 'http://host/ui/app', to: 'http://host/ui/app/' },
    { name: 'keeps query and fragment', href: 'http://host/my-ui/app?token=abc#/x', to: 'http://host/my-ui/app/?token=abc#/x' },
    { name: 'leaves the root with its slash alone', href: 'http://host/ui/app/', to: null },
    { name: 'leaves the page itself alone', href: 'http://host/ui/app/index.html', to: null },
  ]

  // A redirect stops the page's own loading first: the browser has already asked for the assets
  // against the wrong folder, and stopping after the navigation began would cancel it.
  it.each(redirects)('inline redirect $name', ({ href, to }) => {
    const doc = parse(app.text('index.html'))
    const code = doc.querySelector('script:not([type])').textContent
    const url = new URL(href)
    const steps = []
    const location = {
      href,
      pathname: url.pathname,
      replace: vi.fn((target) => steps.push(`navigate ${target}`)),
      assign: vi.fn((target) => steps.push(`navigate ${target}`)),
    }
    new Function('window', code)({ location, stop: () => steps.push('stop') })
    expect(steps).toEqual(to === null ? [] : ['stop', `navigate ${to}`])
  })
})

describe('assets directory', () => {
  it('is flat, with hashed names and extensions the server has a content type for', () => {
    const names = app.list('assets')
    expect(names.length).toBeGreaterThan(0)
    for (const name of names) {
      expect(app.isDirectory(`assets/${name}`)).toBe(false)
      expect(name).toMatch(/^[\w.-]+-[\w-]{8}\.[a-z0-9]+$/)
      expect(servedExtensions).toContain(name.slice(name.lastIndexOf('.')))
    }
  })

  it('holds the icon fonts of the shared style sheet, and every relative address of a style sheet resolves', () => {
    const names = new Set(app.list('assets'))
    const fonts = [...names].filter((name) => /\.(woff2?|ttf)$/.test(name)).map((name) => name.replace(/-[\w-]{8}\./, '.'))
    expect(fonts.sort()).toEqual([
      'bootstrap-icons.woff',
      'bootstrap-icons.woff2',
      'fa-brands-400.ttf',
      'fa-brands-400.woff2',
      'fa-regular-400.ttf',
      'fa-regular-400.woff2',
      'fa-solid-900.ttf',
      'fa-solid-900.woff2',
      'fa-v4compatibility.ttf',
      'fa-v4compatibility.woff2',
    ])
    for (const sheet of [...names].filter((name) => name.endsWith('.css'))) {
      const addresses = [...app.text(`assets/${sheet}`).matchAll(/url\(\s*["']?([^"')]+)["']?\s*\)/g)].map((m) => m[1])
      for (const address of addresses.filter((a) => !a.startsWith('data:'))) {
        expect(address.startsWith('./')).toBe(true)
        expect(names.has(address.slice(2).replace(/[?#].*$/, ''))).toBe(true)
      }
    }
  })

  it('holds the default logo, a 786 x 250 PNG picture that the main application refers to', () => {
    const logos = app.list('assets').filter((name) => /^morvane-[\w-]{8}\.png$/.test(name))
    expect(logos).toHaveLength(1)
    const png = app.read(`assets/${logos[0]}`)
    expect(png.subarray(1, 4).toString('latin1')).toBe('PNG')
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([786, 250])
    const main = app.list('assets').find((name) => /^main-[\w-]{8}\.js$/.test(name))
    expect(app.text(`assets/${main}`)).toContain(logos[0])
  })
})
