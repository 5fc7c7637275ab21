// The main window's pages: open the window, move between pages the way the
// desktop does (a "navigate" event), and look at every page in both themes
// at the largest and the smallest window size.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openWindow, screenshot, waitFor, logged } from './browser.mjs';
import { startHarness } from './harness.mjs';

export const sizes = {
  large: { width: 1200, height: 800 },
  small: { width: 800, height: 500 },
};

export async function openMain(browser, harness, { size = sizes.large, timezoneId = 'UTC', reducedMotion } = {}) {
  // This window's own page_ready: events sent before it are not heard.
  const readyBefore = (await logged(harness, 'shell', 'page_ready')).length;
  const window = await openWindow(browser, harness, { label: 'main', size, timezoneId, reducedMotion });
  await window.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness.baseUrl });
  await window.page.getByText('Your subconscious').waitFor();
  await waitFor(async () => (await logged(harness, 'shell', 'page_ready')).length > readyBefore, 'page_ready');
  return window;
}

export async function go(harness, page, path, filter) {
  await harness.emit('navigate', filter === undefined ? { path } : { path, filter });
  await page.waitForFunction(() => document.querySelector('main') !== null);
}

export const commands = async (harness, name) => (await logged(harness, 'command', name)).map((entry) => entry.args);

// Nothing wider than the page area: a horizontal scroll bar means a long
// text or a fixed width pushed past the window.
export async function assertFits(page, what) {
  const overflow = await page.evaluate(() => {
    const main = document.querySelector('main');
    return main === null ? -1 : main.scrollWidth - main.clientWidth;
  });
  assert.ok(overflow <= 0, `${what}: the page is ${overflow} px wider than its area`);
}

async function setDark(page, dark) {
  const isDark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
  if ((await isDark()) !== dark) await page.getByRole('button', { name: 'Toggle theme' }).click();
  await waitFor(async () => (await isDark()) === dark, 'the theme');
}

// Pictures of one page (already shown by `show`) at both sizes and in both
// themes, each checked for overflow.
export async function photograph(browser, harness, name, show) {
  for (const [sizeName, size] of Object.entries(sizes)) {
    const { page, context } = await openMain(browser, harness, { size });
    await show(page);
    for (const dark of [false, true]) {
      await setDark(page, dark);
      await assertFits(page, `${name} ${sizeName} ${dark ? 'dark' : 'light'}`);
      await screenshot(page, `page-${name}-${sizeName}-${dark ? 'dark' : 'light'}`);
      // And the end of a page longer than the window.
      await page.evaluate(() => document.querySelector('main')?.scrollTo(0, 1e6));
      await screenshot(page, `page-${name}-${sizeName}-${dark ? 'dark' : 'light'}-end`);
      await page.evaluate(() => document.querySelector('main')?.scrollTo(0, 0));
    }
    await setDark(page, false);
    await context.close();
  }
}

/**
 * One test a page that photographs it, for rows of [name, path, test id
 * shown once the page is ready]; `started` gives the file's browser and
 * harness, which exist only once the tests run.
 */
export function pictureTests(started, pages) {
  for (const [name, path, ready] of pages) {
    test(`${name} looks right at both sizes in both themes`, async () => {
      const { browser, harness } = started();
      await photograph(browser, harness, name, async (page) => {
        await go(harness, page, path);
        await page.getByTestId(ready).first().waitFor();
      });
    });
  }
}

/** The main window of a server of its own on an empty store, for `run`. */
export async function withEmptyStore(browser, run) {
  const empty = await startHarness();
  try {
    const { page, context } = await openMain(browser, empty);
    try {
      await run(page, empty);
    } finally {
      await context.close();
    }
  } finally {
    await empty.stop();
  }
}

export const hostile = '<img src=x onerror="window.__hacked=1"> **x** <script>window.__hacked=2</script>';

export async function assertNothingRan(page) {
  assert.equal(await page.evaluate(() => window.__hacked), undefined);
}
