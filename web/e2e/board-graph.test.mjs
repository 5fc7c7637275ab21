// The board's memory graph and panels: chips and counter, graph items that
// are never saved, records that go away, filters, the memories panel, the
// detail panel, the attach dialog and the PNG export.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { screenshot, waitFor } from './support/browser.mjs';
import {
  center,
  nodeById,
  openBoard,
  pixel,
  pixelsIn,
  place,
  relate,
  seedBoard,
  waitForStored,
  withBoardSuite,
  zoomOf,
} from './support/board.mjs';

const hostile = '<img src=x onerror="window.__hacked=1"><script>window.__hacked=2</script>';

const seed = {
  records: [
    { id: 'r1', type: 'decision', title: 'Use SQLite', summary: 'One local file', confidence: 0.87, tags: '["store","local"]' },
    { id: 'r2', type: 'idea', title: 'Graph on the board', summary: 'Force layout' },
    { id: 'r3', type: 'insight', title: hostile, summary: 'Users like speed' },
  ],
  record_links: [
    { id: 'l1', from_record_id: 'r1', to_record_id: 'r2', kind: 'contradicts' },
    { id: 'l2', from_record_id: 'r2', to_record_id: 'r3', kind: 'causes' },
  ],
  entities: [{ id: 'e1', kind: 'product', name: 'SQLite', normalized: 'sqlite' }],
  record_entities: [{ record_id: 'r1', entity_id: 'e1' }],
};

let browser;
let harness;

withBoardSuite({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

const graphCard = (page, recordId) => nodeById(page, `graph-${recordId}`);
const pressed = (page, name) => page.getByRole('button', { name, exact: true }).getAttribute('aria-pressed');

describe('memory graph', () => {
  test('chips and counter; graph items are shown, never saved and never deleted; gone records do not stop saving', async () => {
    // A card whose record is gone: the store cleared its record, the data keeps the id.
    await seedBoard(harness, [
      { id: 'old-card', node_type: 'memory', record_id: null, content: 'Deleted idea', x: -400, y: -400, data: '{"recordId":"gone","recordType":"idea","title":"Deleted idea"}' },
    ]);
    const { page, problems } = await openBoard(browser, harness);
    await page.getByRole('button', { name: 'All (3)' }).waitFor();
    for (const chip of ['Decision (1)', 'Insight (1)', 'Idea (1)']) assert.ok(await page.getByRole('button', { name: chip }).isVisible());
    assert.equal(await page.getByRole('button', { name: /^Note \(/ }).count(), 0);
    assert.equal(await page.getByTestId('graph-counter').textContent(), '3 memories · 2 links');
    assert.equal(await page.getByTestId('memory-node').count(), 4);
    assert.equal(await page.locator('.react-flow__edge').count(), 2);
    await graphCard(page, 'r3').getByText(hostile).waitFor();
    await screenshot(page, 'board-graph');

    // Moving a graph card and pressing Backspace: it stays, and no graph item is saved.
    const card = graphCard(page, 'r2');
    const from = await center(card);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 40, from.y + 30, { steps: 5 });
    await page.mouse.up();
    await page.keyboard.press('Backspace');
    assert.equal(await card.count(), 1);
    const moved = await waitForStored(harness, (board) => board.nodes.length === 1, 'the save after the move');
    assert.deepEqual(moved.nodes.map((node) => node.id), ['old-card']);
    assert.equal(moved.nodes[0].record_id, null);
    assert.equal(JSON.parse(moved.nodes[0].data).recordId, 'gone');

    // A relationship from a sticky to a graph card shows, but is not saved;
    // the stickies and the edge between them are.
    await place(page, 'Sticky Note (S)', 300, 120);
    const first = page.getByTestId('sticky-node').first();
    await first.waitFor();
    await relate(page, first, graphCard(page, 'r1'), 'Supports');
    await place(page, 'Sticky Note (S)', 1000, 120);
    await waitFor(async () => (await page.getByTestId('sticky-node').count()) === 2, 'the second sticky');
    const second = page.getByTestId('sticky-node').nth(1);
    await relate(page, first, second, 'Depends On', 'before');
    const stored = await waitForStored(
      harness,
      (board) => board.nodes.length === 3 && board.edges.length === 1,
      'both stickies and their edge',
    );
    assert.equal(stored.edges[0].label, 'before');
    assert.equal(stored.edges[0].kind, 'depends_on');
    assert.equal(await page.locator('.react-flow__edge').count(), 4);

    // A card placed from the memories panel, whose record is then deleted
    // elsewhere: later changes are still stored.
    const shortLived = await harness.invoke('create_record', { params: { title: 'Short-lived', record_type: 'note' } });
    await page.getByRole('button', { name: 'Show Memories' }).click();
    const panel = page.getByTestId('memories-panel');
    await panel.getByText('Short-lived').click();
    const placed = await waitForStored(harness, (board) => board.nodes.some((node) => node.record_id === shortLived), 'the placed card');
    assert.equal(placed.nodes.length, 4);
    await harness.invoke('delete_record', { id: shortLived });
    await place(page, 'Text (T)', 700, 700);
    const after = await waitForStored(harness, (board) => board.nodes.some((node) => node.node_type === 'text'), 'the change after the deletion');
    const orphan = after.nodes.find((node) => node.node_type === 'memory' && JSON.parse(node.data).recordId === shortLived);
    assert.equal(orphan.record_id, null);
    assert.equal(after.nodes.length, 5);
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
    assert.deepEqual(problems, []);
  });

  test('chips and filters hide what they name', async () => {
    const { page } = await openBoard(browser, harness);
    // Zoomed in on the decision's card: its border in the decision colour.
    const decision = graphCard(page, 'r1').getByTestId('memory-node');
    await page.mouse.move(...Object.values(await center(decision)));
    await waitFor(async () => {
      await page.mouse.wheel(0, -300);
      return (await zoomOf(page)) >= 1;
    }, 'zoomed in');
    await waitFor(async () => {
      const box = await decision.boundingBox();
      const [red, green, blue] = await pixel(page, await page.screenshot(), box.x + 1, box.y + box.height / 2);
      return Math.abs(red - 0x3b) < 30 && Math.abs(green - 0x82) < 30 && Math.abs(blue - 0xf6) < 30;
    }, 'the blue border of the decision card');
    await screenshot(page, 'board-graph-zoomed');
    await page.getByRole('button', { name: 'Idea (1)' }).click();
    await waitFor(async () => (await page.getByTestId('memory-node').count()) === 1, 'only the idea');
    assert.equal(await graphCard(page, 'r2').count(), 1);
    const chipColour = await page.getByRole('button', { name: 'Idea (1)' }).evaluate((element) => getComputedStyle(element).backgroundColor);
    assert.equal(chipColour, 'rgb(234, 179, 8)');
    await page.getByRole('button', { name: 'Idea (1)' }).click();
    await waitFor(async () => (await page.getByTestId('memory-node').count()) === 3, 'all again');

    await page.getByRole('button', { name: 'Filters' }).click();
    const filters = page.getByTestId('filters-panel');
    await filters.getByRole('button', { name: 'Decisions' }).click();
    await waitFor(async () => (await page.getByTestId('memory-node').count()) === 2, 'decisions hidden');
    // The contradicts link ended at the decision.
    assert.equal(await page.locator('.react-flow__edge').count(), 1);
    await filters.getByRole('button', { name: 'Decisions' }).click();
    await waitFor(async () => (await page.locator('.react-flow__edge').count()) === 2, 'decisions back');
    await filters.getByRole('button', { name: 'Contradicts' }).click();
    await waitFor(async () => (await page.locator('.react-flow__edge').count()) === 1, 'contradicts hidden');
    await page.getByRole('button', { name: 'Legend' }).click();
    await page.getByTestId('legend-panel').getByText('Continuation').waitFor();
    await screenshot(page, 'board-filters-legend');
    await filters.getByRole('button', { name: 'Contradicts' }).click();
  });

  test('the memories panel: a drop places a card where it lands; the detail panel fails, then loads again', async () => {
    const { page, problems } = await openBoard(browser, harness);
    await page.getByRole('button', { name: 'Show Memories' }).click();
    const panel = page.getByTestId('memories-panel');
    await panel.getByText('Graph on the board').waitFor();
    assert.ok(await panel.getByText('Drag or click to add to board').isVisible());
    const drop = { x: 300, y: 600 };
    await panel.getByTestId('memory-entry').filter({ hasText: 'Graph on the board' }).dragTo(page.locator('.react-flow__pane'), {
      targetPosition: { x: drop.x - 240, y: drop.y - 48 },
    });
    const placed = page.locator('.react-flow__node-memory:not([data-id^="graph-"])');
    await placed.waitFor();
    const box = await placed.boundingBox();
    assert.ok(Math.abs(box.x - drop.x) < 2 && Math.abs(box.y - drop.y) < 2, `card at ${box.x},${box.y}`);
    const stored = await waitForStored(harness, (board) => board.nodes.length === 1, 'the dropped card');
    assert.equal(stored.nodes[0].record_id, 'r2');

    await panel.getByPlaceholder('Search memories...').fill('zzz-nothing');
    await panel.getByPlaceholder('Search memories...').press('Enter');
    await panel.getByText('No memories found').waitFor();
    await page.getByRole('button', { name: 'Close' }).click();

    await harness.fail('get_record', 'database is locked');
    await graphCard(page, 'r1').click();
    const detail = page.getByTestId('memory-detail');
    await detail.getByText('Memory not found').waitFor();
    assert.ok(await detail.getByText('database is locked').isVisible());
    await detail.getByRole('button', { name: 'Try again' }).click();
    await detail.getByText('Use SQLite').waitFor();
    await detail.getByText('Confidence: 87%').waitFor();
    await detail.getByText('SQLite', { exact: true }).waitFor();
    assert.ok(await detail.getByText('local', { exact: true }).isVisible());
    await detail.getByText('Linked Memories (1)').waitFor();
    await screenshot(page, 'board-detail');
    // A click on the empty canvas closes it.
    await page.mouse.click(700, 150);
    await detail.waitFor({ state: 'detached' });
    assert.deepEqual(
      problems.filter((problem) => !problem.startsWith('[MemoryDetailSidebar] Failed to load record:')),
      [],
    );
  });

  test('the attach dialog puts a memory on a note', async () => {
    const { page, problems } = await openBoard(browser, harness);
    await place(page, 'Sticky Note (S)', 300, 150);
    const sticky = page.getByTestId('sticky-node');
    await sticky.click({ button: 'right' });
    const dialog = page.getByRole('dialog', { name: 'Link Memory' });
    await dialog.getByText('Search for a memory to link to this node.').waitFor();
    await dialog.getByPlaceholder('Search memories...').fill('Graph');
    await waitFor(async () => (await dialog.getByRole('button').filter({ hasText: 'Use SQLite' }).count()) === 0, 'the search');
    await dialog.getByRole('button').filter({ hasText: 'Graph on the board' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await sticky.getByTestId('linked-memory').textContent(), 'Graph on the board');
    const stored = await waitForStored(harness, (board) => board.nodes.length === 1 && JSON.parse(board.nodes[0].data).linkedMemory, 'the attached memory');
    assert.deepEqual(JSON.parse(stored.nodes[0].data).linkedMemory, { id: 'r2', title: 'Graph on the board', type: 'idea' });
    assert.deepEqual(problems, []);
  });

  test('the keyboard road: the chips and the toolbar before the cards, no graph link a stop, a ring on the focused card, Enter opens it, Shift+F10 attaches', async () => {
    const { page, problems } = await openBoard(browser, harness);
    await place(page, 'Sticky Note (S)', 300, 150);
    // From the window's last control before the board: what each press of
    // Tab reaches, up to the zoom controls, which come after the canvas's
    // cards and links.
    await page.getByRole('button', { name: 'Toggle theme' }).focus();
    const stops = [];
    while (!stops.includes('Zoom In')) {
      assert.ok(stops.length < 120, `the zoom controls reached: ${stops.join(', ')}`);
      await page.keyboard.press('Tab');
      stops.push(
        await page.evaluate(() => {
          const element = document.activeElement;
          if (element === null || element === document.body) return 'body';
          return element.dataset.id ?? element.getAttribute('aria-label') ?? element.textContent?.trim() ?? element.tagName;
        }),
      );
    }
    const first = (test) => stops.findIndex(test);
    const firstCard = first((stop) => stop.startsWith('graph-r'));
    assert.ok(firstCard > 0, `a card reached: ${stops.join(', ')}`);
    for (const before of ['All (3)', 'Select (V)', 'Show Memories', 'Fullscreen']) {
      const at = stops.indexOf(before);
      assert.ok(at >= 0 && at < firstCard, `${before} before the first card: ${stops.join(', ')}`);
    }
    assert.deepEqual(stops.filter((stop) => stop.startsWith('graph-edge-')), [], 'no graph link is a stop');

    // The focused card shows where the keyboard is.
    const card = graphCard(page, 'r1');
    await card.focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    const outline = await card.evaluate((element) => {
      const style = getComputedStyle(element);
      return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    assert.notEqual(outline.style, 'none');
    // The canvas scales the ring with the card: 2 pixels on the screen at any zoom.
    const onScreen = outline.width * (await zoomOf(page));
    assert.ok(onScreen >= 1.9, `outline ${onScreen.toFixed(2)}px on the screen`);

    // Enter opens the card's details, which take the focus; Escape gives it back.
    await page.keyboard.press('Enter');
    const detail = page.getByTestId('memory-detail');
    await detail.getByRole('heading', { name: 'Use SQLite' }).waitFor();
    await waitFor(() => detail.evaluate((element) => element.contains(document.activeElement)), 'the details taking the focus');
    await page.keyboard.press('Escape');
    await detail.waitFor({ state: 'detached' });
    await waitFor(() => card.evaluate((element) => element === document.activeElement), 'the focus back on the card');
    assert.equal(await pressed(page, 'Select (V)'), 'true');

    // Shift+F10 on a note opens the attach dialog; a memory is chosen by keyboard.
    const sticky = page.locator('.react-flow__node-sticky');
    await sticky.focus();
    await page.keyboard.press('Shift+F10');
    const dialog = page.getByRole('dialog', { name: 'Link Memory' });
    await dialog.getByRole('button').filter({ hasText: 'Use SQLite' }).waitFor();
    await page.keyboard.type('Graph');
    await waitFor(async () => (await dialog.getByRole('button').filter({ hasText: 'Use SQLite' }).count()) === 0, 'the search');
    await dialog.getByRole('button').filter({ hasText: 'Graph on the board' }).waitFor();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await sticky.getByTestId('linked-memory').textContent(), 'Graph on the board');
    // The memories panel, after every card in the Tab order, takes the focus
    // when the toolbar opens it; Escape gives it back.
    const showMemories = page.getByRole('button', { name: 'Show Memories', exact: true });
    await showMemories.focus();
    await page.keyboard.press('Enter');
    const memories = page.getByTestId('memories-panel');
    await memories.getByText('Use SQLite').waitFor();
    await waitFor(() => memories.evaluate((element) => element.contains(document.activeElement)), 'the memories panel taking the focus');
    await page.keyboard.press('Escape');
    await memories.waitFor({ state: 'detached' });
    await waitFor(() => showMemories.evaluate((element) => element === document.activeElement), 'the focus back on Show Memories');
    // Shift+F10 on a memory card attaches nothing.
    await card.focus();
    await page.keyboard.press('Shift+F10');
    await page.keyboard.press('Enter');
    await detail.getByRole('heading', { name: 'Use SQLite' }).waitFor();
    assert.equal(await dialog.count(), 0);
    assert.deepEqual(problems, []);
  });

  test('Download as PNG: a named file twice the canvas, with the watermark and without the controls', async () => {
    const { page, problems } = await openBoard(browser, harness);
    const viewport = await page.locator('.react-flow').boundingBox();
    const downloading = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Download as PNG' }).click();
    const download = await downloading;
    assert.match(download.suggestedFilename(), /^velmarin-board-\d{13}\.png$/);
    const file = await download.path();
    const { readFile } = await import('node:fs/promises');
    const png = await readFile(file);
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const width = png.readUInt32BE(16);
    const height = png.readUInt32BE(20);
    assert.deepEqual([width, height], [viewport.width * 2, viewport.height * 2]);
    // The watermark's box: right-aligned 20 px in, baseline 16 px up, about 20 px high.
    const watermark = await pixelsIn(page, png, { x: width - 260, y: height - 16 - 22, width: 240, height: 22 });
    const darkest = Math.min(...watermark.filter((_, i) => i % 4 !== 3));
    assert.ok(darkest < 240, `watermark pixels ${darkest}`);
    // The zoom controls sit at the lower left of the page; in the picture that corner is white.
    const corner = await pixel(page, png, 30, height - 60);
    assert.deepEqual(corner.slice(0, 3), [255, 255, 255]);
    assert.deepEqual(problems, []);
  });
});
