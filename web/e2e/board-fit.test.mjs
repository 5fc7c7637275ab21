// The board at the main window's smallest and a large size, in both themes,
// by keyboard, when the store fails, and with memory graphs from one record
// to the store's limit.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { screenshot, waitFor } from './support/browser.mjs';
import { chooseTool, fittedGraph, openBoard, openMain, place, reloadBoard, waitForStored, withBoardSuite } from './support/board.mjs';

const smallest = { width: 800, height: 600 };
const large = { width: 1920, height: 1080 };

let browser;
let harness;

withBoardSuite({ seed: { records: [{ id: 'only', type: 'decision', title: 'The only record', summary: 'Alone on the board' }] } }, (started, server) => {
  browser = started;
  harness = server;
});

const boxOf = async (locator) => {
  const box = await locator.boundingBox();
  assert.ok(box !== null, 'on screen');
  return box;
};
const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const inside = (inner, outer) =>
  inner.x >= outer.x - 0.5 &&
  inner.y >= outer.y - 0.5 &&
  inner.x + inner.width <= outer.x + outer.width + 0.5 &&
  inner.y + inner.height <= outer.y + outer.height + 0.5;

// The toolbar lies inside the canvas, clear of the zoom controls and the
// minimap, and every one of its buttons can be clicked where it shows.
async function assertToolbarUsable(page, what) {
  // A tooltip of the last button clicked is no part of the layout.
  await page.mouse.move(1, 1);
  await waitFor(async () => (await page.getByRole('tooltip').count()) === 0, 'the tooltips gone');
  const canvas = await boxOf(page.locator('.velmarin-board'));
  const toolbar = await boxOf(page.getByTestId('board-toolbar'));
  assert.ok(inside(toolbar, canvas), `${what}: toolbar ${JSON.stringify(toolbar)} inside canvas ${JSON.stringify(canvas)}`);
  for (const part of ['.react-flow__controls', '.react-flow__minimap']) {
    // The minimap gives way on a canvas too narrow for both.
    if (!(await page.locator(part).isVisible())) continue;
    assert.ok(!overlaps(toolbar, await boxOf(page.locator(part))), `${what}: toolbar clear of ${part}`);
  }
  const uncovered = await page.getByTestId('board-toolbar').evaluate((bar) =>
    [...bar.querySelectorAll('button')].map((button) => {
      const { x, y, width, height } = button.getBoundingClientRect();
      const hit = document.elementFromPoint(x + width / 2, y + height / 2);
      return { name: button.getAttribute('aria-label'), reachable: hit !== null && button.contains(hit) };
    }),
  );
  assert.deepEqual(uncovered.filter((button) => !button.reachable), [], `${what}: every button reachable`);
}

// The chips, the counter, the filters, the legend and a save notice never
// lie over each other or over the toolbar, the zoom controls or the
// minimap, and stay inside the canvas.
async function assertOverlaysApart(page, what) {
  await page.mouse.move(1, 1);
  await waitFor(async () => (await page.getByRole('tooltip').count()) === 0, 'the tooltips gone');
  const canvas = await boxOf(page.locator('.velmarin-board'));
  const overlays = ['type-chips', 'graph-counter', 'filters-panel', 'legend-panel', 'board-save-failed'];
  const furniture = ['board-toolbar', '.react-flow__controls', '.react-flow__minimap'];
  const boxes = [];
  for (const part of [...overlays, ...furniture]) {
    const locator = part.startsWith('.') ? page.locator(part) : page.getByTestId(part);
    // No notice without a refused save; the minimap gives way on the narrowest canvas.
    if (!(await locator.isVisible())) continue;
    const box = await boxOf(locator);
    if (overlays.includes(part)) assert.ok(inside(box, canvas), `${what}: ${part} ${JSON.stringify(box)} inside the canvas ${JSON.stringify(canvas)}`);
    boxes.push([part, box]);
  }
  for (let i = 0; i < boxes.length; i += 1) {
    for (let j = i + 1; j < boxes.length; j += 1) {
      assert.ok(!overlaps(boxes[i][1], boxes[j][1]), `${what}: ${boxes[i][0]} clear of ${boxes[j][0]}`);
    }
  }
}

// A panel that is cut short scrolls to what it holds.
async function assertScrollsToEnd(page, id, lastText) {
  const panel = page.getByTestId(id);
  await panel.evaluate((element) => {
    element.scrollTop = element.scrollHeight;
  });
  const last = await boxOf(panel.getByText(lastText, { exact: true }));
  assert.ok(inside(last, await boxOf(panel)), `${id}: ${lastText} can be scrolled to`);
}

const pressed = (page, name) => page.getByRole('button', { name, exact: true }).getAttribute('aria-pressed');

describe('the board at every size', () => {
  for (const size of [smallest, large]) {
    test(`the toolbar fits ${size.width} x ${size.height} with every tool, side panel and swatch row`, async () => {
      const { page, context } = await openBoard(browser, harness, size);
      await assertToolbarUsable(page, 'select');
      await chooseTool(page, 'Sticky Note (S)');
      await assertToolbarUsable(page, 'sticky swatches');
      // The way back to Select is always there.
      await chooseTool(page, 'Select (V)');
      assert.equal(await pressed(page, 'Select (V)'), 'true');
      await chooseTool(page, 'Circle');
      await assertToolbarUsable(page, 'shape swatches');
      await page.getByRole('button', { name: 'Show Memories', exact: true }).click();
      await page.getByText('Drag or click to add to board').waitFor();
      await page.getByRole('textbox', { name: 'Search memories', exact: true }).waitFor();
      await assertToolbarUsable(page, 'memories panel open');
      await page.getByRole('button', { name: 'Filters', exact: true }).click();
      await page.getByRole('button', { name: 'Legend', exact: true }).click();
      await assertOverlaysApart(page, 'filters and legend open beside the memories panel');
      await screenshot(page, `board-toolbar-${size.width}x${size.height}`);
      await page.getByRole('button', { name: 'Show Memories', exact: true }).click();
      await assertOverlaysApart(page, 'filters and legend open');
      await page.getByRole('button', { name: 'Filters', exact: true }).click();
      await page.getByRole('button', { name: 'Legend', exact: true }).click();
      await chooseTool(page, 'Select (V)');
      await context.close();
    });
  }

  for (const size of [{ width: 800, height: 500 }, smallest, { width: 1024, height: 768 }, large]) {
    test(`filters, legend and a refused save at ${size.width} x ${size.height}: apart from each other and the canvas's furniture`, async () => {
      const { page, context } = await openBoard(browser, harness, size);
      // Moving the graph's card is a change: its save is refused once.
      await harness.fail('save_board', 'database is locked');
      const card = await boxOf(page.locator('.react-flow__node[data-id^="graph-"]'));
      await page.mouse.move(card.x + card.width / 2, card.y + card.height / 2);
      await page.mouse.down();
      await page.mouse.move(card.x + card.width / 2 + 20, card.y + card.height / 2 + 10, { steps: 4 });
      await page.mouse.up();
      await page.getByTestId('board-save-failed').waitFor();
      await page.getByRole('button', { name: 'Filters', exact: true }).click();
      await page.getByRole('button', { name: 'Legend', exact: true }).click();
      await assertOverlaysApart(page, `${size.width} x ${size.height}`);
      await assertScrollsToEnd(page, 'filters-panel', 'Follow-up');
      await assertScrollsToEnd(page, 'legend-panel', 'Drawing');
      await screenshot(page, `board-panels-${size.width}x${size.height}`);
      await page.getByRole('button', { name: 'Filters', exact: true }).click();
      await page.getByRole('button', { name: 'Legend', exact: true }).click();
      await context.close();
    });
  }

  test('the letters of the tooltips choose tools on the canvas, Escape goes back to Select, typing in a note does not', async () => {
    const { page, context } = await openBoard(browser, harness, smallest);
    for (const [key, label] of [
      ['s', 'Sticky Note (S)'],
      ['Escape', 'Select (V)'],
      ['t', 'Text (T)'],
      ['c', 'Comment (C)'],
      ['d', 'Freehand Draw (D)'],
      ['Escape', 'Select (V)'],
      ['h', 'Pan (H)'],
      ['v', 'Select (V)'],
    ]) {
      await page.keyboard.press(key);
      assert.equal(await pressed(page, label), 'true', `${key} chooses ${label}`);
    }
    // Ctrl+S and friends are not tools.
    await page.keyboard.press('Control+s');
    assert.equal(await pressed(page, 'Select (V)'), 'true');
    await page.keyboard.press('s');
    await page.mouse.click(300, 250);
    await page.keyboard.press('Escape');
    const note = page.getByTestId('sticky-node').first();
    await note.dblclick();
    await page.keyboard.type('hsv');
    assert.equal(await pressed(page, 'Select (V)'), 'true', 'letters typed into a note choose no tool');
    await page.keyboard.press('Escape');
    await note.getByText('hsv').waitFor();
    await waitForStored(harness, (board) => board.nodes.some((node) => node.content === 'hsv'), 'the typed note');
    await context.close();
  });

  test('the canvas, zoom controls and minimap follow the dark theme', async () => {
    const { page, context } = await openBoard(browser, harness, smallest);
    await page.getByRole('button', { name: 'Toggle theme' }).click();
    await waitFor(() => page.evaluate(() => document.documentElement.classList.contains('dark')), 'the dark theme');
    const luminance = (selector) =>
      page.locator(selector).first().evaluate((element) => {
        const [r, g, b] = getComputedStyle(element).backgroundColor.match(/\d+(\.\d+)?/g).map(Number);
        return (r + g + b) / 3;
      });
    await waitFor(async () => (await luminance('.react-flow__controls-button')) < 80, 'dark zoom buttons');
    assert.ok((await luminance('.react-flow__minimap')) < 80, 'dark minimap');
    const icon = await page.locator('.react-flow__controls-button svg').first().evaluate((svg) => getComputedStyle(svg).fill);
    const [r, g, b] = icon.match(/\d+/g).map(Number);
    assert.ok((r + g + b) / 3 > 150, `light icons on dark buttons: ${icon}`);
    await screenshot(page, 'board-dark-800x600');
    await page.getByRole('button', { name: 'Toggle theme' }).click();
    await waitFor(async () => (await harness.invoke('get_config_value', { key: 'theme' })) === 'light', 'the light theme saved');
    await context.close();
  });
});

describe('the board when the store fails', () => {
  test('a failed load shows why with a way to try again, and nothing can be drawn until the board has loaded', async () => {
    await harness.fail('get_board', 'disk I/O error');
    const { page, context } = await openMain(browser, harness, smallest);
    await harness.emit('navigate', { path: '/board' });
    const alert = page.getByRole('alert');
    await alert.getByText('The board could not be loaded.').waitFor();
    await alert.getByText('disk I/O error').waitFor();
    assert.equal(
      await alert.getByText('disk I/O error').textContent(),
      'The board could not be loaded. disk I/O error. Nothing can be drawn until it has loaded, so that nothing is lost.',
      'the reason a sentence of its own',
    );
    assert.equal(await page.getByTestId('board-toolbar').count(), 0);
    assert.equal(await page.locator('.react-flow').count(), 0);
    await screenshot(page, 'board-load-failed');
    await alert.getByRole('button', { name: 'Try again' }).click();
    await page.getByTestId('board-toolbar').waitFor();
    await page.getByText('Computing layout...').waitFor({ state: 'detached' });
    await place(page, 'Sticky Note (S)', 300, 200);
    await waitForStored(harness, (board) => board.nodes.length === 1, 'the note drawn after the retry');
    await context.close();
  });

  test('a refused save is shown and the drawing is kept; the next change saves it', async () => {
    const { page, context } = await openBoard(browser, harness, smallest);
    await harness.fail('save_board', 'database is locked');
    await place(page, 'Sticky Note (S)', 300, 200);
    const notice = page.getByTestId('board-save-failed');
    await notice.getByText('database is locked').waitFor();
    await screenshot(page, 'board-save-failed');
    assert.equal((await harness.invoke('get_board')).nodes.length, 0);
    await notice.getByRole('button', { name: 'Save now' }).click();
    await waitForStored(harness, (board) => board.nodes.length === 1, 'the kept note');
    await notice.waitFor({ state: 'detached' });
    await context.close();
  });
});

// Every graph card inside the canvas and no card's centre under another;
// up to 100 records each at least `minimumWidth` pixels wide. Answers the narrowest card's width.
async function assertGraphReadable(page, count, minimumWidth) {
  const { cards, zoom } = await fittedGraph(page, count);
  const pane = await boxOf(page.locator('.react-flow'));
  const boxes = await cards.evaluateAll((elements) =>
    elements.map((element) => {
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x, y, width, height };
    }),
  );
  const outside = boxes.filter((box) => !inside(box, pane));
  assert.deepEqual(outside, [], `${count} records: every card inside the view`);
  // No card's centre lies under another card.
  const covered = boxes.filter((box, i) =>
    boxes.some((other, j) => j !== i && overlaps(other, { x: box.x + box.width / 2, y: box.y + box.height / 2, width: 0.01, height: 0.01 })),
  );
  assert.deepEqual(covered, [], `${count} records: no card centre covered`);
  const narrowest = Math.min(...boxes.map((box) => box.width));
  assert.ok(narrowest >= minimumWidth, `${count} records: narrowest card ${narrowest.toFixed(1)} px at zoom ${zoom.toFixed(3)}`);
  return narrowest;
}

async function addRecords(from, to) {
  for (let i = from; i < to; i += 1) {
    await harness.invoke('create_record', { params: { record_type: i % 3 === 0 ? 'idea' : 'note', title: `Record number ${i}` } });
  }
}

describe('the memory graph from one record to the store limit', () => {
  test('1, 12, 100 and 500 records: every card in the first view, readable up to 100, and the minimap shows them', async () => {
    const { page, context } = await openBoard(browser, harness);
    await assertGraphReadable(page, 1, 60);
    // 100 cards that cover none of each other, each at least 160 units wide
    // on a cell of 240 by 140, fitted with the padding of 0.3, are about 57
    // pixels wide in this window.
    for (const [total, minimumWidth] of [
      [12, 60],
      [100, 50],
      [500, 0],
    ]) {
      const before = (await harness.invoke('get_graph_data')).nodes.length;
      await addRecords(before, total);
      await reloadBoard(page, harness);
      // The store hands the board at most its 200 newest records.
      await assertGraphReadable(page, Math.min(total, 200), minimumWidth);
      await screenshot(page, `board-graph-${total}`);
    }
    const minimapNodes = await page.locator('.react-flow__minimap-node').count();
    assert.ok(minimapNodes >= 200, `minimap nodes ${minimapNodes}`);
    await context.close();
  });
});
