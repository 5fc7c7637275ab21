// Readable text and still pages: primary-coloured links and small windows'
// hints read at 4.5 : 1 in the theme they are drawn in, and a system that
// asks for less motion gets no pulsing, spinning or moving dashes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openWindow } from './support/browser.mjs';
import { go, openMain } from './support/pages.mjs';
import { ago, minute } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const seed = {
  records: [
    { id: 'a', type: 'decision', title: 'Chose SQLite', created_at: ago(minute), updated_at: ago(minute) },
    { id: 'b', type: 'note', title: 'Backups run nightly', created_at: ago(minute), updated_at: ago(minute) },
  ],
  record_links: [{ from_record_id: 'a', to_record_id: 'b', kind: 'depends_on', explanation: 'Backups need the file' }],
};

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

// The contrast of an element's text against the first opaque background
// under it, as drawn.
const contrastOf = (locator) =>
  locator.evaluate((element) => {
    // Any CSS colour (oklch among them) as red, green, blue and alpha.
    const canvas = new OffscreenCanvas(1, 1).getContext('2d', { willReadFrequently: true });
    const rgba = (css) => {
      canvas.clearRect(0, 0, 1, 1);
      canvas.fillStyle = css;
      canvas.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = canvas.getImageData(0, 0, 1, 1).data;
      return [r, g, b, a / 255];
    };
    const luminance = ([r, g, b]) => {
      const linear = (v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
      return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    let background = [255, 255, 255];
    for (let each = element; each !== null; each = each.parentElement) {
      const colour = rgba(getComputedStyle(each).backgroundColor);
      if (colour[3] > 0.9) {
        background = colour.slice(0, 3);
        break;
      }
    }
    const [high, low] = [luminance(rgba(getComputedStyle(element).color)), luminance(background)].sort((a, b) => b - a);
    return (high + 0.05) / (low + 0.05);
  });

// Animations that never end and are playing.
const endless = (page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((animation) => animation.playState === 'running' && animation.effect?.getTiming().iterations === Infinity)
      .map((animation) => animation.animationName ?? 'an animation'),
  );

describe('contrast', () => {
  test('primary-coloured links read on the dark dashboard, hints in the small windows', async () => {
    await harness.invoke('set_config_value', { key: 'theme', value: 'dark' });
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/explore');
    const viewAll = page.getByRole('button', { name: 'View all' });
    await viewAll.waitFor();
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    assert.ok((await contrastOf(viewAll)) >= 4.5, `"View all": ${await contrastOf(viewAll)}`);
    await context.close();
    await harness.invoke('set_config_value', { key: 'theme', value: 'light' });

    for (const [label, size, hint] of [
      ['capture', { width: 520, height: 300 }, /to save/],
      ['ask', { width: 600, height: 420 }, /Esc to close/],
      ['settings', { width: 480, height: 560 }, 'Generate a token in your Velmarin dashboard under Settings.'],
    ]) {
      const window = await openWindow(browser, harness, { label, size });
      const text = window.page.getByText(hint);
      await text.waitFor();
      const ratio = await contrastOf(text);
      assert.ok(ratio >= 4.5, `${label}: ${ratio}`);
      await window.context.close();
    }
  });
});

describe('reduced motion', () => {
  test('nothing pulses, spins or moves when the system asks for less motion', async () => {
    const indicator = await openWindow(browser, harness, {
      label: 'meeting-indicator',
      size: { width: 200, height: 44 },
      reducedMotion: 'reduce',
    });
    await indicator.page.getByText('00:00').waitFor();
    assert.deepEqual(await endless(indicator.page), [], 'the recording dot');
    await indicator.context.close();

    // Opened as the pages open it, so the page listens before it is sent
    // to the board.
    const { page, context } = await openMain(browser, harness, {
      size: { width: 1200, height: 800 },
      reducedMotion: 'reduce',
    });
    await harness.emit('navigate', { path: '/board' });
    await page.locator('.react-flow__edge.animated').first().waitFor();
    assert.deepEqual(await endless(page), [], 'the animated links');

    // A spinner while the memories load.
    await harness.delay('get_records', 1500);
    await harness.emit('navigate', { path: '/memories' });
    await page.locator('.animate-spin').first().waitFor();
    assert.deepEqual(await endless(page), [], 'the spinner');
    await context.close();
  });
});
