// The board's own items: nodes, relationships, deleting, autosave with the
// stored form, images, drawings and links, against velmarin-ui-server.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { logged, screenshot, waitFor } from './support/browser.mjs';
import {
  center,
  chooseTool,
  nodeById,
  openBoard,
  pixel,
  place,
  relate,
  reloadBoard,
  waitForStored,
  withBoardSuite,
  zoomOf,
} from './support/board.mjs';

let browser;
let harness;

withBoardSuite({ seed: {} }, (started, server) => {
  browser = started;
  harness = server;
});

const hostile = '<img src=x onerror="window.__hacked=1"><script>window.__hacked=2</script>';

async function writeSticky(page, sticky, text) {
  await sticky.dblclick();
  const area = sticky.locator('textarea');
  await area.fill(text);
  await area.press('Escape');
  await area.waitFor({ state: 'detached' });
}

describe('whiteboard', () => {
  test('a sticky and a rectangle related twice: one stored edge, shown again after a reload, removed with Backspace', async () => {
    const { page, context, problems } = await openBoard(browser, harness);
    await page.getByText('Click anywhere to add nodes, or open the memories panel').waitFor();
    await place(page, 'Sticky Note (S)', 400, 250);
    const sticky = page.getByTestId('sticky-node');
    await sticky.getByText('Double-click to edit').waitFor();
    await writeSticky(page, sticky, 'Ship v2');
    // The first node shown is fitted into the middle of the view.
    await place(page, 'Rectangle', 1000, 180);
    const rectangle = page.getByTestId('rectangle-node');
    await rectangle.waitFor();
    const rectangleBox = await rectangle.boundingBox();
    const zoom = await zoomOf(page);
    assert.deepEqual([Math.round(rectangleBox?.width / zoom), Math.round(rectangleBox?.height / zoom)], [160, 100]);

    await relate(page, sticky, rectangle, 'Contradicts');
    await relate(page, sticky, rectangle, 'Contradicts');
    assert.equal(await page.locator('.react-flow__edge').count(), 1);

    const stored = await waitForStored(harness, (board) => board.edges.length === 1 && board.nodes.length === 2, 'the saved board');
    const note = stored.nodes.find((node) => node.node_type === 'sticky');
    assert.equal(note.content, 'Ship v2');
    assert.equal(note.color, '#fef08a');
    assert.equal(JSON.parse(note.data).recordType, 'note');
    assert.equal(note.record_id, null);
    assert.equal(note.width, 180);
    assert.equal(note.style, null);
    const [edge] = stored.edges;
    assert.equal(edge.kind, 'contradicts');
    assert.equal(edge.label, 'contradicts');
    assert.deepEqual(JSON.parse(edge.data), { kind: 'contradicts' });
    assert.equal(JSON.parse(edge.style).strokeDasharray, '5 5');
    assert.equal(stored.nodes.find((node) => node.node_type === 'rectangle').color, '#94a3b8');

    await reloadBoard(page, harness);
    await page.getByTestId('sticky-node').getByText('Ship v2').waitFor();
    assert.equal(await page.locator('.react-flow__edge').count(), 1);
    const path = page.locator('.react-flow__edge path.react-flow__edge-path');
    assert.match(await path.evaluate((element) => getComputedStyle(element).strokeDasharray), /^5(px)?,? 5(px)?$/);
    await screenshot(page, 'board-sticky-relationship');

    // Pixel probes: the sticky's yellow and the dashed red edge.
    const picture = await page.screenshot();
    const stickyBox = await page.getByTestId('sticky-node').boundingBox();
    assert.deepEqual((await pixel(page, picture, stickyBox.x + 10, stickyBox.y + stickyBox.height - 10)).slice(0, 3), [254, 240, 138]);
    const edgePoint = await path.evaluate((element) => {
      const length = element.getTotalLength();
      const matrix = element.getScreenCTM();
      // A point on a drawn dash (dashes start at the path's beginning).
      const point = element.getPointAtLength(Math.min(2, length));
      return { x: point.x * matrix.a + matrix.e, y: point.y * matrix.d + matrix.f };
    });
    const [red, green, blue] = await pixel(page, picture, edgePoint.x, edgePoint.y);
    assert.ok(red > 180 && green < 150 && blue < 150, `edge pixel ${red},${green},${blue} is red`);

    // Backspace inside the text area removes a character, not the note.
    const reloaded = page.getByTestId('sticky-node');
    await reloaded.dblclick();
    const area = reloaded.locator('textarea');
    await area.press('End');
    await area.press('Backspace');
    await area.press('Escape');
    await reloaded.getByText('Ship v', { exact: true }).waitFor();
    assert.equal(await page.getByTestId('sticky-node').count(), 1);

    // Selected and Backspace outside a text field: the note and its edge go.
    await reloaded.click();
    await page.keyboard.press('Backspace');
    await page.getByTestId('sticky-node').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.react-flow__edge').count(), 0);
    const after = await waitForStored(harness, (board) => board.nodes.length === 1, 'the save without the note');
    assert.equal(after.edges.length, 0);
    assert.equal(after.nodes[0].node_type, 'rectangle');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a relationship between side handles is stored with them and comes back on them after a reload', async () => {
    const { page, context, problems } = await openBoard(browser, harness);
    await place(page, 'Rectangle', 400, 250);
    await page.getByTestId('rectangle-node').waitFor();
    await place(page, 'Rectangle', 950, 600);
    await waitFor(async () => (await page.getByTestId('rectangle-node').count()) === 2, 'the second rectangle');
    const sides = { fromSide: 'right', toSide: 'left' };
    const [first, second] = [page.getByTestId('rectangle-node').nth(0), page.getByTestId('rectangle-node').nth(1)];
    await relate(page, first, second, 'Supports', '', sides);

    const stored = await waitForStored(harness, (board) => board.edges.length === 1 && board.nodes.length === 2, 'the saved edge');
    const [edge] = stored.edges;
    assert.deepEqual(JSON.parse(edge.data), { kind: 'supports', sourceHandle: 'right', targetHandle: 'left' });

    // The drawn line runs from the first rectangle's right side to the
    // second's left side, not between their top and bottom handles.
    const ends = async () => {
      const line = page.locator('.react-flow__edge path.react-flow__edge-path');
      return line.evaluate((element) => {
        const matrix = element.getScreenCTM();
        const at = (length) => {
          const point = element.getPointAtLength(length);
          return { x: point.x * matrix.a + matrix.e, y: point.y * matrix.d + matrix.f };
        };
        return [at(0), at(element.getTotalLength())];
      });
    };
    const near = (point, handle) => Math.hypot(point.x - handle.x, point.y - handle.y) < 8;
    await reloadBoard(page, harness);
    const source = nodeById(page, edge.from_node_id);
    const target = nodeById(page, edge.to_node_id);
    await target.waitFor();
    const [start, end] = await ends();
    const [right, left] = [await center(source.locator('.react-flow__handle-right')), await center(target.locator('.react-flow__handle-left'))];
    assert.ok(near(start, right), `the line starts at ${JSON.stringify(start)}, the right handle is at ${JSON.stringify(right)}`);
    assert.ok(near(end, left), `the line ends at ${JSON.stringify(end)}, the left handle is at ${JSON.stringify(left)}`);
    await screenshot(page, 'board-side-handles');

    // The same pair of handles again is the same relationship.
    await relate(page, source, target, 'Supports', '', sides);
    assert.equal(await page.locator('.react-flow__edge').count(), 1);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a change followed at once by leaving the page is stored', async () => {
    const { page, context, problems } = await openBoard(browser, harness);
    await place(page, 'Text (T)', 500, 300);
    await page.getByTestId('text-node').waitFor();
    await harness.emit('navigate', { path: '/memories' });
    await page.getByTestId('board-toolbar').waitFor({ state: 'detached' });
    const stored = await waitForStored(harness, (board) => board.nodes.length === 1, 'the save on leaving');
    assert.equal(stored.nodes[0].node_type, 'text');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a wide picture is stored 400 pixels wide and keeps its size after a reload; the same file twice adds two nodes', async () => {
    const { page, context, problems } = await openBoard(browser, harness);
    const wide = await page.evaluate(async () => {
      const canvas = document.createElement('canvas');
      canvas.width = 1200;
      canvas.height = 600;
      const context2d = canvas.getContext('2d');
      context2d.fillStyle = '#22c55e';
      context2d.fillRect(0, 0, 1200, 600);
      return canvas.toDataURL('image/png').split(',')[1];
    });
    const file = { name: 'wide.png', mimeType: 'image/png', buffer: Buffer.from(wide, 'base64') };
    await page.getByTestId('image-input').setInputFiles(file);
    await page.getByTestId('image-node').waitFor();
    const image = page.getByTestId('image-node').locator('img');
    await waitFor(async () => (await image.evaluate((element) => element.complete && element.naturalWidth > 0)), 'the picture');
    const box = await image.boundingBox();
    const zoom = await zoomOf(page);
    assert.deepEqual([Math.round(box?.width / zoom), Math.round(box?.height / zoom)], [400, 200]);
    assert.equal(await image.getAttribute('alt'), 'wide.png');
    await page.getByTestId('image-input').setInputFiles(file);
    await waitFor(async () => (await page.getByTestId('image-node').count()) === 2, 'the second picture');

    const stored = await waitForStored(harness, (board) => board.nodes.length === 2, 'the saved pictures');
    const data = JSON.parse(stored.nodes[0].data);
    assert.deepEqual([data.width, data.height, data.alt], [400, 200, 'wide.png']);
    assert.ok(data.src.startsWith('data:image/png;base64,'));
    const storedSize = await page.evaluate(async (src) => {
      const picture = new Image();
      picture.src = src;
      await picture.decode();
      return [picture.naturalWidth, picture.naturalHeight];
    }, data.src);
    assert.deepEqual(storedSize, [400, 200]);

    await reloadBoard(page, harness);
    const again = page.getByTestId('image-node').first().locator('img');
    await waitFor(async () => (await again.evaluate((element) => element.complete && element.naturalWidth > 0)), 'the reloaded picture');
    const reloadedZoom = await zoomOf(page);
    const reloadedBox = await again.boundingBox();
    assert.ok(Math.abs(reloadedBox.width / reloadedZoom - 400) < 1, `reloaded width ${reloadedBox.width / reloadedZoom}`);
    assert.ok(Math.abs(reloadedBox.height / reloadedZoom - 200) < 1);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a two-point stroke adds nothing; a stroke drawn up and left at zoom 2 lies inside its node', async () => {
    const { page, context, problems } = await openBoard(browser, harness);
    await chooseTool(page, 'Freehand Draw (D)');
    await page.mouse.move(600, 400);
    await page.mouse.down();
    await page.mouse.move(640, 420);
    await page.mouse.up();
    assert.equal(await page.getByTestId('drawing-node').count(), 0);

    // About zoom 2: four steps of 1.2 from the empty board's zoom 1.
    const zoomIn = page.locator('.react-flow__controls-zoomin');
    await chooseTool(page, 'Select (V)');
    for (let i = 0; i < 4; i++) await zoomIn.click();
    const zoom = await zoomOf(page);
    assert.ok(zoom >= 2, `zoomed to ${zoom}`);
    await chooseTool(page, 'Freehand Draw (D)');
    await page.mouse.move(800, 600);
    await page.mouse.down();
    await page.mouse.move(700, 550, { steps: 4 });
    await page.mouse.move(600, 420, { steps: 4 });
    await page.mouse.up();
    const drawing = page.getByTestId('drawing-node');
    await drawing.waitFor();
    // The first node shown is fitted into view (at most zoom 1.2): measured
    // before that, the zoom and the node's box would belong to different
    // moments.
    await waitFor(async () => (await zoomOf(page)) <= 1.2, 'the drawing fitted into view');
    const zoomNow = await zoomOf(page);
    const nodeBox = await drawing.boundingBox();
    const strokeBox = await drawing.locator('path').boundingBox();
    assert.ok(strokeBox.x >= nodeBox.x - 0.5 && strokeBox.y >= nodeBox.y - 0.5, 'the stroke starts inside');
    assert.ok(strokeBox.x + strokeBox.width <= nodeBox.x + nodeBox.width + 0.5, 'the stroke ends inside horizontally');
    assert.ok(strokeBox.y + strokeBox.height <= nodeBox.y + nodeBox.height + 0.5, 'the stroke ends inside vertically');
    // 200 by 180 screen pixels at the drawing's zoom, plus the pen.
    assert.ok(Math.abs(nodeBox.width / zoomNow - (200 / zoom + 2)) < 1, `drawing width ${nodeBox.width / zoomNow}`);
    assert.ok(Math.abs(nodeBox.height / zoomNow - (180 / zoom + 2)) < 1, `drawing height ${nodeBox.height / zoomNow}`);
    const stored = await waitForStored(harness, (board) => board.nodes.length === 1, 'the saved drawing');
    const data = JSON.parse(stored.nodes[0].data);
    assert.match(data.path, /^M [\d.]+ [\d.]+( L [\d.]+ [\d.]+)+$/);
    assert.equal(data.strokeWidth, 2);
    assert.equal(stored.nodes[0].color, '#1a1a1a');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('links: the host name, "Open link" through the shell, and an address that cannot be opened', async () => {
    const { page, context, problems } = await openBoard(browser, harness);
    await place(page, 'Add Link', 400, 300);
    const link = page.getByTestId('link-node');
    await link.getByPlaceholder('Title (optional)').waitFor();
    await link.getByPlaceholder('https://example.com').fill('example.org/a/');
    await link.getByRole('button', { name: 'Save' }).click();
    assert.equal(await link.getByTestId('link-host').textContent(), 'example.org');
    await link.getByText('example.org/a/', { exact: true }).waitFor();
    await link.getByRole('button', { name: 'Open link' }).click();
    await waitFor(async () => (await logged(harness, 'shell', 'open_url')).length === 1, 'the link opened');
    const [opened] = await logged(harness, 'shell', 'open_url');
    assert.deepEqual(opened.args, { url: 'https://example.org/a/' });

    await place(page, 'Add Link', 1050, 150);
    const second = page.getByTestId('link-node').nth(1);
    await second.getByPlaceholder('https://example.com').fill('javascript:alert(1)');
    await second.getByPlaceholder('https://example.com').press('Enter');
    assert.equal(await second.getByTestId('link-host').textContent(), 'javascript:alert(1)');
    await second.getByRole('button', { name: 'Open link' }).click();
    const stored = await waitForStored(harness, (board) => board.nodes.length === 2, 'the saved links');
    const saved = stored.nodes.find((node) => JSON.parse(node.data).url === 'example.org/a/');
    assert.equal(saved.content, JSON.stringify({ url: 'example.org/a/', title: 'example.org/a/' }));
    assert.equal((await logged(harness, 'shell', 'open_url')).length, 1, 'nothing else was opened');
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('hostile text in a sticky note stays text', async () => {
    const { page, context, problems } = await openBoard(browser, harness);
    await place(page, 'Sticky Note (S)', 500, 300);
    const sticky = page.getByTestId('sticky-node');
    await writeSticky(page, sticky, hostile);
    await sticky.getByText(hostile).waitFor();
    await waitForStored(harness, (board) => board.nodes.length === 1, 'the saved note');
    await reloadBoard(page, harness);
    await page.getByTestId('sticky-node').getByText(hostile).waitFor();
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the toolbar: tooltips, swatches for the sticky and shape tools, and the tool stays after use', async () => {
    const { page, context } = await openBoard(browser, harness);
    await chooseTool(page, 'Sticky Note (S)');
    for (const color of ['#fef08a', '#fda4af', '#93c5fd', '#86efac', '#d8b4fe', '#fdba74']) {
      assert.ok(await page.getByRole('button', { name: color, exact: true }).isVisible());
    }
    await page.getByRole('button', { name: '#93c5fd', exact: true }).click();
    await page.mouse.click(400, 300);
    await page.mouse.click(700, 300);
    assert.equal(await page.getByTestId('sticky-node').count(), 2);
    assert.equal(await page.getByRole('button', { name: 'Sticky Note (S)' }).getAttribute('aria-pressed'), 'true');
    await chooseTool(page, 'Circle');
    assert.equal(await page.getByRole('button', { name: '#fef08a', exact: true }).count(), 0);
    assert.ok(await page.getByRole('button', { name: '#ec4899', exact: true }).isVisible());
    await page.getByRole('button', { name: 'Upload Image' }).hover();
    await page.getByRole('tooltip', { name: 'Upload Image' }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Circle' }).getAttribute('aria-pressed'), 'true');
    await chooseTool(page, 'Select (V)');
    const stored = await waitForStored(harness, (board) => board.nodes.length === 2, 'the saved notes');
    assert.ok(stored.nodes.every((node) => node.color === '#93c5fd'));
    const box = await center(page.getByTestId('sticky-node').first());
    assert.ok(box.x > 0);
    await screenshot(page, 'board-toolbar');
    await context.close();
  });
});
