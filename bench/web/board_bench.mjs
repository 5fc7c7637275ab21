// The board page under load, on Debian's Chromium against velmarin-ui-server:
// 500 own nodes with 300 edges beside a graph of 200 records with 1,000
// links. Run by hand after a build (not by scripts/test):
//   VELMARIN_UI_SERVER=build/tests/ui-server/velmarin-ui-server \
//   VELMARIN_FAKE_PROVIDER=build/tests/fakes/fake-provider/fake-provider node bench/web/board_bench.mjs
// Headless Chromium draws in software here, so frame times are printed with
// the machine's load beside them and never judged.
import { readFile } from 'node:fs/promises';
import { loadavg } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { launchBrowser, logged, openWindow, waitFor } from '../../web/e2e/support/browser.mjs';
import { startHarness } from '../../web/e2e/support/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, '../../web');
const size = { width: 1400, height: 900 };

const KINDS = ['sticky', 'text', 'comment', 'rectangle', 'circle', 'diamond', 'link', 'drawing', 'memory'];
const TYPES = ['decision', 'insight', 'meeting', 'idea', 'context', 'tasklike', 'note'];
const LINK_KINDS = ['same_topic', 'contradicts', 'depends_on', 'supports', 'causes', 'temporal'];

function seedFor() {
  const records = Array.from({ length: 200 }, (_, i) => ({
    id: `rec-${i}`,
    type: TYPES[i % TYPES.length],
    title: `Record ${i}`,
    summary: `Summary of record ${i}`,
    created_at: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
  }));
  const record_links = Array.from({ length: 1000 }, (_, i) => ({
    id: `link-${i}`,
    from_record_id: `rec-${i % 200}`,
    to_record_id: `rec-${(i * 7 + 13) % 200 === i % 200 ? (i + 1) % 200 : (i * 7 + 13) % 200}`,
    kind: LINK_KINDS[i % LINK_KINDS.length],
  }));
  return { records, record_links };
}

function boardFor(boardId) {
  const nodes = Array.from({ length: 500 }, (_, i) => {
    const kind = KINDS[i % KINDS.length];
    const data = { recordType: 'note', title: `Node ${i}` };
    if (kind === 'drawing') Object.assign(data, { path: 'M 1 1 L 40 30 L 80 10', strokeWidth: 2, width: 82, height: 32 });
    if (kind === 'link') Object.assign(data, { url: `example.org/${i}` });
    return {
      id: `node-${i}`,
      board_id: boardId,
      node_type: kind,
      record_id: null,
      content: `Node ${i}`,
      x: (i % 25) * 260,
      y: Math.floor(i / 25) * 220,
      color: kind === 'sticky' ? '#fef08a' : '#94a3b8',
      data: JSON.stringify(data),
    };
  });
  const edges = Array.from({ length: 300 }, (_, i) => ({
    id: `edge-${i}`,
    board_id: boardId,
    from_node_id: `node-${i}`,
    to_node_id: `node-${(i * 3 + 1) % 500}`,
    kind: LINK_KINDS[i % LINK_KINDS.length],
    data: JSON.stringify({ kind: LINK_KINDS[i % LINK_KINDS.length] }),
  }));
  return { board_id: boardId, nodes: JSON.stringify(nodes), edges: JSON.stringify(edges) };
}

// The layout module on its own, compiled from its TypeScript source.
async function layoutAlone(seed) {
  const require = createRequire(join(web, 'package.json'));
  const ts = require('typescript');
  const source = await readFile(join(web, 'src/views/board/layout.ts'), 'utf8');
  const { outputText } = ts.transpileModule(source, { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } });
  const { layout_graph_nodes } = await import(`data:text/javascript,${encodeURIComponent(outputText)}`);
  const ids = seed.records.map((record) => record.id);
  const links = seed.record_links.map((link) => ({ source: link.from_record_id, target: link.to_record_id }));
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    layout_graph_nodes(ids, links);
    runs.push(performance.now() - start);
  }
  return runs.sort((a, b) => a - b)[2];
}

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

// Frame gaps while `act` runs.
async function frames(page, act) {
  await page.evaluate(() => {
    window.__frames = [];
    const tick = (time) => {
      window.__frames.push(time);
      if (window.__recording) requestAnimationFrame(tick);
    };
    window.__recording = true;
    requestAnimationFrame(tick);
  });
  await act();
  const times = await page.evaluate(() => {
    window.__recording = false;
    return window.__frames;
  });
  const gaps = times.slice(1).map((time, i) => time - times[i]);
  return { median: quantile(gaps, 0.5), p95: quantile(gaps, 0.95), count: gaps.length };
}

const ms = (value) => `${value.toFixed(1)} ms`;

const seed = seedFor();
const harness = await startHarness({ seed });
const browser = await launchBrowser();
try {
  const { board } = await harness.invoke('get_board');
  await harness.invoke('save_board', { params: boardFor(board.id) });
  const { page } = await openWindow(browser, harness, { label: 'main', size });
  await page.getByText('Your subconscious').waitFor();
  // A "navigate" sent before the page listens would be lost.
  await waitFor(async () => (await logged(harness, 'shell', 'page_ready')).length > 0, 'the page listening');

  const entered = Date.now();
  await harness.emit('navigate', { path: '/board' });
  await page.waitForFunction(() => document.querySelectorAll('.react-flow__node').length >= 700, null, { timeout: 120_000 });
  const shown = Date.now() - entered;

  const layout = await layoutAlone(seed);

  const pane = await page.locator('.react-flow__pane').boundingBox();
  const middle = { x: pane.x + pane.width / 2, y: pane.y + pane.height / 2 };
  const panning = await frames(page, async () => {
    await page.mouse.move(middle.x, middle.y);
    await page.mouse.down();
    await page.mouse.move(middle.x + 300, middle.y + 150, { steps: 60 });
    await page.mouse.up();
  });
  const zooming = await frames(page, async () => {
    await page.mouse.move(middle.x, middle.y);
    for (let i = 0; i < 20; i++) await page.mouse.wheel(0, i < 10 ? -120 : 120);
  });
  const node = await page.locator('.react-flow__node[data-id^="node-"]').first().boundingBox();
  const dragging = await frames(page, async () => {
    await page.mouse.move(node.x + 10, node.y + 10);
    await page.mouse.down();
    await page.mouse.move(node.x + 210, node.y + 110, { steps: 60 });
    await page.mouse.up();
  });

  await page.waitForFunction(() => performance.getEntriesByName('velmarin-board-save').length > 0, null, { timeout: 60_000 });
  const save = await page.evaluate(() => performance.getEntriesByName('velmarin-board-save')[0].duration);

  const [load1] = loadavg();
  console.log(`machine load (1 min): ${load1.toFixed(2)}`);
  console.log(`route to nodes shown (500 own + 200 graph): ${shown} ms`);
  console.log(`layout_graph_nodes, 200 records, 1,000 links (median of 5): ${ms(layout)}  (goal 300 ms)`);
  for (const [name, figures] of Object.entries({ panning, zooming, dragging })) {
    console.log(`${name}: median frame ${ms(figures.median)}, 95th percentile ${ms(figures.p95)} over ${figures.count} frames (goals 16.7 / 33 ms)`);
  }
  console.log(`serialise and save: ${ms(save)}  (goal 100 ms)`);
} finally {
  await browser.close();
  await harness.stop();
}
