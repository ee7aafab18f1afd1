import js from '@eslint/js'
import pluginVue from 'eslint-plugin-vue'
import prettier from 'eslint-config-prettier'
import globals from 'globals'

// The recommended rules of JavaScript and of Vue, less those about layout (Prettier's), and a
// few of our own.
export default [
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...pluginVue.configs['flat/recommended'],
  prettier,
  {
    languageOptions: {
      ecmaVersion: 'latest',
      sourceType: 'module',
      globals: { ...globals.browser },
    },
    rules: {
      // where the first attribute of a broken tag goes is layout, which Prettier decides
      'vue/first-attribute-linebreak': 'off',
      // single-word names (App, Modal) clash with no HTML element
      'vue/multi-word-component-names': 'off',
      // markup is shown only from catalogue entries meant as markup: each place says so
      'vue/no-v-html': 'error',
      // `const { [key]: _dropped, ...kept } = record` is how a member is left out
      'no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // `== null` stands for null or undefined
      eqeqeq: ['error', 'always', { null: 'ignore' }],
      'prefer-const': 'error',
      'no-var': 'error',
    },
  },
  {
    files: ['e2e/**', 'tests/**', 'tools/**', 'vite.config.js', 'eslint.config.js', '**/*.test.js', 'src/**/testing/**'],
    languageOptions: { globals: { ...globals.node } },
  },
]
