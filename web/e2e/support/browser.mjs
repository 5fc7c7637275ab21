// Debian's Chromium driven by playwright-core. Every window is a context of
// its own (viewport = the window's size, its own time zone) with the
// window's label in place before any script runs, as the shell does.
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const chromiumPath = '/usr/bin/chromium';

// How long any wait may take before a test gives up. It is only a safety net
// against a hang: a loaded machine (the whole suite runs in parallel) makes a
// page slower, never wrong, so the bound is generous.
export const safetyNet = 120_000;

// playwright's launch gives every browser a fresh temporary profile.
export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * @param {import('playwright-core').Browser} browser
 * @param {import('./harness.mjs').Harness} harness
 * @param {{ label: string, size: { width: number, height: number }, timezoneId?: string, query?: string,
 *   theme?: 'light' | 'dark', init?: () => void, reducedMotion?: 'reduce' | 'no-preference' }} window
 * `theme` is the stored theme the desktop opens a window in; `init` runs in
 * the page before any of its scripts; `reducedMotion` is the system's wish.
 */
export async function openWindow(browser, harness, { label, size, timezoneId = 'UTC', query = '', theme, init, reducedMotion }) {
  const context = await browser.newContext({ viewport: size, timezoneId, reducedMotion });
  context.setDefaultTimeout(safetyNet);
  context.setDefaultNavigationTimeout(safetyNet);
  // Outside the desktop the pages copy to the browser's clipboard, as a user
  // who allowed it would let them.
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: harness.baseUrl });
  await context.addInitScript(
    (given) => {
      window.__VELMARIN__ = given.theme === undefined ? { label: given.label } : given;
    },
    { label, theme },
  );
  if (init !== undefined) await context.addInitScript(init);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  // A refused call to the test server (planned with /__test/fail) is the
  // page's answer to handle, not a problem of the page.
  const isTestServerPath = (url) => url !== '' && new URL(url).pathname.startsWith('/__');
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    if (message.text().startsWith('Failed to load resource') && isTestServerPath(message.location().url)) return;
    problems.push(message.text());
  });
  page.on('response', (response) => {
    if (response.status() >= 400 && !isTestServerPath(response.url())) {
      problems.push(`${response.status()} ${response.url()}`);
    }
  });
  await page.goto(harness.pageUrl(query));
  return { context, page, problems };
}

/** Saves a picture of the page into the build tree, for people to look at. */
export async function screenshot(page, name) {
  const directory = process.env.VELMARIN_SCREENSHOT_DIR;
  if (!directory) return;
  await mkdir(directory, { recursive: true });
  // Transitions run to their end first: a theme just switched is otherwise
  // pictured halfway between the two.
  await page.screenshot({ path: join(directory, `${name}.png`), animations: 'disabled' });
}

/** The page's log entries of `kind` (and `name`, when given). */
export async function logged(harness, kind, name) {
  const entries = await harness.log();
  return entries.filter((entry) => entry.kind === kind && (name === undefined || entry.name === name));
}

/** Waits until `check` answers a truthy value; the bound is a safety net. */
export async function waitFor(check, what, timeout = safetyNet) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** The colour of one pixel of the page as [red, green, blue]. */
export async function pixel(page, x, y) {
  const picture = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  return page.evaluate(async (bytes) => {
    const image = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(1, 1);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, [...picture]);
}

/**
 * Lets the page run what an arrived answer queued: a few turns of its event
 * loop through message ports, which a paused `page.clock` leaves running.
 */
export const settle = (page) =>
  page.evaluate(async () => {
    for (let turn = 0; turn < 5; turn += 1) {
      await new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      });
    }
  });
