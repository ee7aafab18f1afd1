import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { bootstrapRules } from './tools/bootstrapRules.js'
import { iconFontSheets } from './tools/iconFontSheets.js'
import { precompiledCatalogues } from './tools/precompiledCatalogues.js'

const applicationDir = fileURLToPath(new URL('.', import.meta.url))
const page = (name) => fileURLToPath(new URL(name, import.meta.url))

// The chunk that every page preloads (see codeSplitting below).
const SHARED_CHUNK = 'index'

// A page runs nearly every function of its own chunk and of the shared one before its first rows
// are drawn. This comment, first in those files, has the browser compile them whole while they
// download, off the page's thread, instead of one function at a time as each is first called;
// chunks loaded later are compiled as usual. Written last, once the build has put everything else
// at the top of the files.
const COMPILE_HINT = '//# allFunctionsCalledOnLoad'
const compileHints = () => ({
  name: 'lumora-compile-hints',
  generateBundle: {
    order: 'post',
    handler(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type === 'chunk' && (chunk.isEntry || chunk.name === SHARED_CHUNK)) {
          chunk.code = `${COMPILE_HINT}\n${chunk.code}`
        }
      }
    },
  },
})

// The server embeds the entry pages and the flat assets directory as they come out of this build
// and serves them under any root, so every reference must stay relative and every asset must be a
// file of its own (nothing inlined as a data address).
export default defineConfig({
  base: './',
  plugins: [vue(), compileHints(), iconFontSheets({ applicationDir }), bootstrapRules({ applicationDir }), precompiledCatalogues()],
  // The catalogues come compiled: the message formatter evaluates their syntax trees and the
  // message compiler stays out of the page (and with it the code it compiled into functions).
  // The unit tests keep it, for those that check the catalogue files as they are written.
  define: { __INTLIFY_JIT_COMPILATION__: true, __INTLIFY_DROP_MESSAGE_COMPILER__: !process.env.VITEST },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 2048,
    rolldownOptions: {
      input: {
        main: page('index.html'),
        landing: page('token-landing.html'),
        retrieve: page('retrieve-and-view.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        // Whatever two pages use goes into one chunk, "index", that every page preloads; the
        // rest stays in the page's own chunk.
        codeSplitting: {
          groups: [{ name: SHARED_CHUNK, minShareCount: 2 }],
        },
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.js', 'tests/**/*.test.js'],
    setupFiles: ['tests/setup/patientWaits.js'],
    hookTimeout: 120000,
    // A cap for a test that hangs, not a measure: a machine shared with other builds may take
    // several seconds over a test that needs one.
    testTimeout: 30000,
    // The test command's share of the machine (LUMORA_JOBS), when it says.
    maxWorkers: Number(process.env.LUMORA_JOBS) || undefined,
  },
})
