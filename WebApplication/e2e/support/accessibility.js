import { AxeBuilder } from '@axe-core/playwright'

const WCAG_21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']

// What axe-core finds against the rules of WCAG 2.1 at levels A and AA in the page (or in the
// part `include` names), one line each: the rule, its impact, what it asks, and where.
export async function accessibilityViolations(page, include) {
  const builder = new AxeBuilder({ page }).withTags(WCAG_21_AA)
  if (include) {
    builder.include(include)
  }
  const result = await builder.analyze()
  return result.violations.map(
    (violation) =>
      `${violation.id} (${violation.impact}): ${violation.help}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`,
  )
}
