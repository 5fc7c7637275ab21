// One browser and one seeded server for all the tests of a test file.
import { after, before } from 'node:test';
import { launchBrowser } from './browser.mjs';
import { startHarness } from './harness.mjs';

/**
 * Registers the file's before and after hooks; `ready` receives the browser
 * and the harness once both run.
 * @param {import('./harness.mjs').HarnessOptions} options
 * @param {(browser: import('playwright-core').Browser, harness: import('./harness.mjs').Harness) => void} ready
 */
export function withBrowserAndServer(options, ready) {
  let browser;
  let harness;
  before(async () => {
    browser = await launchBrowser();
    harness = await startHarness(options);
    ready(browser, harness);
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });
}
