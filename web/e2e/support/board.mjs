// The board page in a browser window: opening it, placing nodes with the
// toolbar, drawing relationships and reading what the store holds.
import { afterEach, beforeEach } from 'node:test';
import { logged, openWindow, waitFor } from './browser.mjs';
import { withBrowserAndServer } from './suite.mjs';

export const boardSize = { width: 1200, height: 800 };

const pagesReady = async (harness) => (await logged(harness, 'shell', 'page_ready')).length;

// Runs `load` (which loads a main window's page) and waits until that page
// listens for events, so a "navigate" reaches it.
async function loaded(harness, load) {
  const before = await pagesReady(harness);
  const result = await load();
  await waitFor(async () => (await pagesReady(harness)) > before, 'the page listening');
  return result;
}

/** A main window whose page listens for events. */
export const openMain = (browser, harness, size = boardSize) => loaded(harness, () => openWindow(browser, harness, { label: 'main', size }));

export async function openBoard(browser, harness, size = boardSize) {
  const window = await openMain(browser, harness, size);
  await goToBoard(window.page, harness);
  return window;
}

export async function reloadBoard(page, harness) {
  await loaded(harness, () => page.reload());
  await goToBoard(page, harness);
}

export async function goToBoard(page, harness) {
  await harness.emit('navigate', { path: '/board' });
  await page.getByTestId('board-toolbar').waitFor();
  await page.getByText('Computing layout...').waitFor({ state: 'detached' });
}

export async function storedBoard(harness) {
  return harness.invoke('get_board');
}

/**
 * The file's browser and server, as `withBrowserAndServer` gives them, with
 * an empty board before each test and no page left open after it.
 * @param {import('./harness.mjs').HarnessOptions} options
 * @param {(browser: import('playwright-core').Browser, harness: import('./harness.mjs').Harness) => void} ready
 */
export function withBoardSuite(options, ready) {
  let browser;
  let harness;
  withBrowserAndServer(options, (started, server) => {
    browser = started;
    harness = server;
    ready(started, server);
  });
  beforeEach(async () => {
    await clearBoard(harness);
  });
  // A failed test leaves no page behind that could still save its board.
  afterEach(async () => {
    for (const context of browser.contexts()) await context.close();
  });
}

// Empties the stored board, so each test starts from a clean one.
async function clearBoard(harness) {
  const { board } = await storedBoard(harness);
  await harness.invoke('save_board', { params: { board_id: board.id, nodes: '[]', edges: '[]' } });
}

export async function seedBoard(harness, nodes, edges = []) {
  const { board } = await storedBoard(harness);
  const withBoard = (items) => JSON.stringify(items.map((item) => ({ board_id: board.id, ...item })));
  await harness.invoke('save_board', { params: { board_id: board.id, nodes: withBoard(nodes), edges: withBoard(edges) } });
  return board.id;
}

/** Waits until the stored board passes `check`; answers that board. */
export async function waitForStored(harness, check, what) {
  return waitFor(async () => {
    const stored = await storedBoard(harness);
    return check(stored) ? stored : null;
  }, what);
}

export async function chooseTool(page, label) {
  await page.getByRole('button', { name: label, exact: true }).click();
}

/** Places a node with `tool` at a window position (on empty canvas). */
export async function place(page, tool, x, y) {
  await chooseTool(page, tool);
  await page.mouse.click(x, y);
  await chooseTool(page, 'Select (V)');
}

export async function center(locator) {
  const box = await locator.boundingBox();
  if (box === null) throw new Error('not on screen');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** Drags from one node's outgoing handle to another's incoming handle (bottom to top unless given). */
export async function connect(page, from, to, { fromSide = 'bottom', toSide = 'top' } = {}) {
  const start = await center(from.locator(`.react-flow__handle-${fromSide}`));
  const end = await center(to.locator(`.react-flow__handle-${toSide}`));
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move((start.x + end.x) / 2, (start.y + end.y) / 2, { steps: 5 });
  await page.mouse.move(end.x, end.y, { steps: 5 });
  await page.mouse.up();
}

export async function relate(page, from, to, kind, label = '', sides = {}) {
  await connect(page, from, to, sides);
  const dialog = page.getByRole('dialog', { name: 'Create Relationship' });
  await dialog.waitFor();
  await dialog.getByRole('radio', { name: kind }).click();
  if (label !== '') await dialog.getByPlaceholder("e.g., 'led to', 'before'...").fill(label);
  await dialog.getByRole('button', { name: 'Create' }).click();
  await dialog.waitFor({ state: 'detached' });
}

export const nodeById = (page, id) => page.locator(`.react-flow__node[data-id="${id}"]`);

/** The RGBA values of a box of a PNG picture, row by row, read in the page. */
export async function pixelsIn(page, png, box) {
  return page.evaluate(
    async ({ data, area }) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.naturalWidth;
      canvas.height = image.naturalHeight;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return Array.from(context.getImageData(area.x, area.y, area.width, area.height).data);
    },
    { data: png.toString('base64'), area: box },
  );
}

/** The colour of one pixel of a PNG picture. */
export const pixel = (page, png, x, y) => pixelsIn(page, png, { x: Math.round(x), y: Math.round(y), width: 1, height: 1 });

/** The canvas's current zoom. */
export const zoomOf = (page) =>
  page.evaluate(() => new DOMMatrix(getComputedStyle(document.querySelector('.react-flow__viewport')).transform).a);

/** Waits until the graph's `count` cards are on the canvas and the first fit is done; answers the cards and the zoom. */
export async function fittedGraph(page, count) {
  await page.getByText('Computing layout...').waitFor({ state: 'detached' });
  const cards = page.locator('.react-flow__node[data-id^="graph-"]');
  await waitFor(async () => (await cards.count()) === count, `${count} graph cards`);
  // The first fit has happened once the zoom stops changing.
  let zoom = -1;
  await waitFor(async () => {
    const now = await zoomOf(page);
    const steady = now === zoom;
    zoom = now;
    return steady;
  }, 'the first fit');
  return { cards, zoom };
}
