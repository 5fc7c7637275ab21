// Pictures of every page and small window at the main window's smallest
// usual size (800 x 600) and a large screen (1920 x 1080), in both themes,
// for people to look at. Run by hand after a build:
//   VELMARIN_UI_SERVER=build/tests/ui-server/velmarin-ui-server \
//   VELMARIN_FAKE_PROVIDER=build/tests/fakes/fake-provider/fake-provider \
//   VELMARIN_SCREENSHOT_DIR=build/web-screenshots/sizes node web/e2e/screenshots.mjs
import { launchBrowser, openWindow, screenshot } from './support/browser.mjs';
import { startHarness } from './support/harness.mjs';
import { everydayPages as pages, everydaySeed, smallWindows } from './support/everyday.mjs';

const seed = everydaySeed();

const sizes = {
  small: { width: 800, height: 600 },
  large: { width: 1920, height: 1080 },
};


const browser = await launchBrowser();
const harness = await startHarness({ seed });
try {
  for (const theme of ['light', 'dark']) {
    await harness.invoke('set_config_value', { key: 'theme', value: theme });
    for (const [sizeName, size] of Object.entries(sizes)) {
      const { page, context } = await openWindow(browser, harness, { label: 'main', size, theme });
      await page.getByText('Your subconscious').waitFor();
      for (const [name, path, ready] of pages) {
        await harness.emit('navigate', { path });
        await page.getByText(ready).first().waitFor();
        await page.waitForTimeout(400);
        await screenshot(page, `${name}-${sizeName}-${theme}`);
      }
      await context.close();
    }
    for (const [label, size, query, ready] of smallWindows()) {
      const { page, context } = await openWindow(browser, harness, { label, size, query, theme });
      await page.getByText(ready).first().waitFor();
      await screenshot(page, `window-${label}-${theme}`);
      await context.close();
    }
  }
} finally {
  await browser.close();
  await harness.stop();
}
