// Steps shared by the tests of the shell, as a user sees them.

// The side menu is ready once the count of local studies shows the host's total ("0 / 4"): the
// configuration, the system record and the statistics have all arrived by then.
export async function waitForShell(page) {
  await page
    .locator('.side-bar-count')
    .filter({ hasText: /\d+\s*\/\s*\d+/ })
    .waitFor({ timeout: 15000 })
}

// Waits until `predicate` holds in the page; a failure says what was awaited.
export async function until(page, description, predicate, argument) {
  try {
    await page.waitForFunction(predicate, argument, { timeout: 10000 })
  } catch (error) {
    throw new Error(`${description}: not reached (${error.message.split('\n')[0]})`, { cause: error })
  }
}

export const sideMenu = (page) => page.locator('nav.nav-side-menu')
