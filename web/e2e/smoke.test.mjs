// The browser must start: every other end-to-end test depends on it, so a
// failure here says loudly why (no Chromium, a broken install) instead of
// letting the others fail in confusing ways.
import assert from 'node:assert/strict';
import { access } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { chromiumPath, launchBrowser, openWindow, screenshot, waitFor } from './support/browser.mjs';
import { startHarness } from './support/harness.mjs';

let browser;
let harness;

before(async () => {
  await access(chromiumPath).catch(() => {
    throw new Error(`${chromiumPath} is missing: install Debian's chromium (scripts/setup does)`);
  });
  try {
    browser = await launchBrowser();
  } catch (error) {
    throw new Error(`Chromium at ${chromiumPath} would not launch: ${error instanceof Error ? error.message : error}`);
  }
  harness = await startHarness();
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

test('the browser runs and the main window page loads from velmarin-ui-server', async () => {
  assert.match(browser.version(), /^\d+\./);
  const { page, problems } = await openWindow(browser, harness, { label: 'main', size: { width: 1200, height: 800 } });
  await page.getByText('Your subconscious').waitFor();
  await waitFor(async () => (await harness.log()).some((entry) => entry.kind === 'shell' && entry.name === 'page_ready'), 'page_ready');
  await screenshot(page, 'smoke-main');
  assert.deepEqual(problems, []);
});
