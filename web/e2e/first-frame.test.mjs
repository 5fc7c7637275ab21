// A window opened in the stored dark theme is dark from its first frame to
// the end of its start: the first paint, the loading area and the
// application before it has read the configuration.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openWindow, pixel } from './support/browser.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

let browser;
let harness;

withBrowserAndServer({ settings: { theme: 'dark' } }, (started, server) => {
  browser = started;
  harness = server;
});

// What the page looked like at its first frame and at every change of the
// root's class, recorded from before any of the page's scripts runs.
function watchTheRoot() {
  const looks = [];
  window.__looks = looks;
  const look = (when) =>
    looks.push({
      when,
      dark: document.documentElement?.classList.contains('dark') ?? false,
      background: document.documentElement ? getComputedStyle(document.documentElement).backgroundColor : '',
    });
  requestAnimationFrame(() => look('first frame'));
  new MutationObserver(() => look('class')).observe(document, {
    subtree: true,
    attributes: true,
    attributeFilter: ['class'],
  });
}

// The theme's background, hsl(224 71% 4%), which the desktop paints as
// #030712 behind the page: one step of rounding apart at most.
const darkBackground = [3, 7, 18];
const nearDark = (colour) =>
  colour.length === 3 && colour.every((channel, i) => Math.abs(channel - darkBackground[i]) <= 1);
const channels = (css) => (css.match(/\d+/g) ?? []).map(Number);

describe('first frame', () => {
  for (const [label, ready] of [
    ['main', 'Your subconscious'],
    ['capture', 'Quick Capture'],
  ]) {
    test(`the ${label} window paints the stored dark theme from its first frame`, async () => {
      // The stored theme is read late: until then the window keeps the one
      // it was opened in.
      await harness.delay('get_config', 1500);
      const { page, context } = await openWindow(browser, harness, {
        label,
        size: { width: 800, height: 600 },
        theme: 'dark',
        init: watchTheRoot,
      });
      try {
        await page.getByText(ready).first().waitFor();
        const looks = await page.evaluate(() => window.__looks);
        const first = looks.find((look) => look.when === 'first frame');
        assert.ok(first?.dark && nearDark(channels(first.background)), `first frame: ${JSON.stringify(first)}`);
        assert.deepEqual(
          looks.filter((look) => !look.dark),
          [],
          'the root never loses the dark theme',
        );
        if (label === 'main') {
          assert.ok(nearDark(await pixel(page, 790, 590)), 'the page area is dark');
          assert.ok(await page.getByRole('button', { name: 'Toggle theme' }).isVisible());
        }
      } finally {
        await context.close();
      }
    });
  }

  test('a window opened without a theme paints light', async () => {
    const { page, context } = await openWindow(browser, harness, {
      label: 'capture',
      size: { width: 400, height: 300 },
      init: watchTheRoot,
    });
    try {
      await page.getByText('Quick Capture').waitFor();
      const looks = await page.evaluate(() => window.__looks);
      assert.deepEqual(looks.find((look) => look.when === 'first frame'), {
        when: 'first frame',
        dark: false,
        background: 'rgb(255, 255, 255)',
      });
    } finally {
      await context.close();
    }
  });
});
