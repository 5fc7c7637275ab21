// The main window's first paint and first view for two builds of the pages,
// timed one after the other in the same run against one velmarin-ui-server.
// Run by hand after a build, with the other build in a folder of its own:
//   VELMARIN_UI_SERVER=build/tests/ui-server/velmarin-ui-server \
//   VELMARIN_FAKE_PROVIDER=build/tests/fakes/fake-provider/fake-provider \
//   node bench/web/first_paint_bench.mjs <dist before> <dist after> [rounds]
// The pages' own files come from the named folder; commands still go to the
// server. Headless Chromium draws in software, so the figures are printed
// with the machine's load and never judged.
import { readFile } from 'node:fs/promises';
import { loadavg } from 'node:os';
import { extname, join } from 'node:path';
import { launchBrowser } from '../../web/e2e/support/browser.mjs';
import { startHarness } from '../../web/e2e/support/harness.mjs';

const [before, after, roundsText = '15'] = process.argv.slice(2);
if (before === undefined || after === undefined) throw new Error('usage: first_paint_bench.mjs <dist before> <dist after> [rounds]');
const rounds = Number(roundsText);
const types = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html', '.svg': 'image/svg+xml' };

async function timeOnce(browser, harness, dist) {
  const fresh = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await fresh.addInitScript(() => {
    window.__VELMARIN__ = { label: 'main' };
  });
  await fresh.route(`${harness.baseUrl}/**`, async (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path.startsWith('/__')) return route.fallback();
    const file = path === '/' ? 'index.html' : path.slice(1);
    const body = await readFile(join(dist, file));
    return route.fulfill({ body, contentType: types[extname(file)] ?? 'application/octet-stream' });
  });
  const timed = await fresh.newPage();
  await timed.goto(harness.pageUrl());
  await timed.getByText('Your subconscious').waitFor();
  const figures = await timed.evaluate(() => ({
    paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
    shown: performance.now(),
  }));
  await fresh.close();
  return figures;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const browser = await launchBrowser();
const harness = await startHarness();
try {
  const results = { before: [], after: [] };
  for (let round = 0; round < rounds; round += 1) {
    results.before.push(await timeOnce(browser, harness, before));
    results.after.push(await timeOnce(browser, harness, after));
  }
  for (const [name, list] of Object.entries(results)) {
    console.log(
      `${name}: first contentful paint median ${median(list.map((each) => each.paint)).toFixed(0)} ms,` +
        ` main window shown median ${median(list.map((each) => each.shown)).toFixed(0)} ms (${list.length} rounds)`,
    );
  }
  console.log(`load average ${loadavg().map((value) => value.toFixed(1)).join(' ')}`);
} finally {
  await browser.close();
  await harness.stop();
}
