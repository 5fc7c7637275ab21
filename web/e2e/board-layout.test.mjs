// The memory graph of a linked store as the user sees it: no card over
// another at 200, 100, 50 and 5 records and in a store the worker linked,
// every title readable at 100, the same layout at every opening, and the
// graph beside the user's own notes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { screenshot, waitFor } from './support/browser.mjs';
import { startHarness } from './support/harness.mjs';
import { fittedGraph, openBoard, reloadBoard, seedBoard, withBoardSuite } from './support/board.mjs';

const TYPES = ['decision', 'insight', 'meeting', 'idea', 'context', 'tasklike', 'note'];

// Linked the way the worker links: each record to the one before it within
// groups of ten, every third also to a record ten before. Any first n
// records keep the links among themselves: 4 among the first 5, 58 among
// the first 50.
const records = Array.from({ length: 200 }, (_, i) => ({
  id: `r${i}`,
  type: TYPES[i % TYPES.length],
  title: `Linked record ${i}: the quarterly planning notes of the storage team`,
  summary: 'Two lines of summary under the title, as most records have after enrichment.',
  created_at: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString(),
}));
const record_links = records.flatMap((_, i) => [
  ...(i % 10 !== 0 ? [{ id: `chain-${i}`, from_record_id: `r${i}`, to_record_id: `r${i - 1}`, kind: 'same_topic' }] : []),
  ...(i >= 10 && i % 3 === 0 ? [{ id: `across-${i}`, from_record_id: `r${i}`, to_record_id: `r${i - 10}`, kind: 'supports' }] : []),
]);

let browser;
let harness;

withBoardSuite({ seed: { records, record_links } }, (started, server) => {
  browser = started;
  harness = server;
});

// Where each card and its title show once the first fit has happened.
async function fittedCards(page, count) {
  const { cards } = await fittedGraph(page, count);
  return cards.evaluateAll((elements) =>
    elements.map((element) => {
      const box = element.getBoundingClientRect();
      const title = element.querySelector('p')?.getBoundingClientRect();
      return {
        id: element.dataset.id,
        box: { x: box.x, y: box.y, width: box.width, height: box.height },
        title: title && { x: title.x, y: title.y, width: title.width, height: title.height },
        transform: element.style.transform,
      };
    }),
  );
}

const meets = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const holds = (box, x, y) => x > box.x && x < box.x + box.width && y > box.y && y < box.y + box.height;

function coveredCentres(laid) {
  return laid.flatMap((card) => {
    const x = card.box.x + card.box.width / 2;
    const y = card.box.y + card.box.height / 2;
    return laid.filter((other) => other !== card && holds(other.box, x, y)).map((other) => `${card.id} under ${other.id}`);
  });
}

function coveredTitles(laid) {
  return laid.flatMap((card) => laid.filter((other) => other !== card && meets(card.title, other.box)).map((other) => `${card.id}'s title under ${other.id}`));
}

async function keepFirst(count) {
  const graph = await harness.invoke('get_graph_data');
  const gone = graph.nodes.map((node) => node.id).filter((id) => Number(id.slice(1)) >= count);
  for (const id of gone) await harness.invoke('delete_record', { id });
}

describe('the memory graph of a linked store', () => {
  test('200, 100, 50 and 5 linked records: no card centre under another card, every title readable at 100, the same layout again', async () => {
    const { page, context } = await openBoard(browser, harness, { width: 1920, height: 1080 });
    for (const count of [200, 100, 50, 5]) {
      const among = (id) => Number(id.slice(1)) < count;
      const links = record_links.filter((link) => among(link.from_record_id) && among(link.to_record_id)).length;
      await keepFirst(count);
      await reloadBoard(page, harness);
      const laid = await fittedCards(page, count);
      assert.equal(await page.getByTestId('graph-counter').textContent(), `${count} memories · ${links} links`);
      assert.deepEqual(coveredCentres(laid), [], `${count} records: no card centre covered`);
      if (count <= 100) {
        assert.deepEqual(coveredTitles(laid), [], `${count} records: no title covered`);
        const narrowest = Math.min(...laid.map((card) => card.box.width));
        assert.ok(narrowest >= 60, `${count} records: narrowest card ${narrowest.toFixed(1)} px`);
      }
      await screenshot(page, `board-linked-${count}`);
      // The same store opens the same way.
      await reloadBoard(page, harness);
      const again = await fittedCards(page, count);
      assert.deepEqual(
        again.map((card) => [card.id, card.transform]),
        laid.map((card) => [card.id, card.transform]),
        `${count} records: the same layout`,
      );
    }
    await context.close();
  });

  test("the graph lies beside the user's own notes, not over them", async () => {
    await seedBoard(harness, [
      { id: 'mine-1', node_type: 'sticky', content: 'My own note', x: 0, y: 0 },
      { id: 'mine-2', node_type: 'sticky', content: 'Another of mine', x: 220, y: 60 },
      { id: 'mine-3', node_type: 'rectangle', content: 'A box', x: -120, y: 200 },
    ]);
    const { page, context } = await openBoard(browser, harness, { width: 1920, height: 1080 });
    const laid = await fittedCards(page, (await harness.invoke('get_graph_data')).nodes.length);
    const own = await page.locator('.react-flow__node:not([data-id^="graph-"])').evaluateAll((elements) =>
      elements.map((element) => {
        const { x, y, width, height } = element.getBoundingClientRect();
        return { id: element.dataset.id, box: { x, y, width, height } };
      }),
    );
    assert.equal(own.length, 3);
    const onMine = laid.flatMap((card) => own.filter((mine) => meets(card.box, mine.box)).map((mine) => `${card.id} on ${mine.id}`));
    assert.deepEqual(onMine, []);
    await screenshot(page, 'board-linked-beside-own');
    await context.close();
  });

  test('records the worker linked by their likeness: no card centre under another, every title readable', async () => {
    // Six topics: the records of one topic have nearly the same embedding.
    // The worker's link jobs find each record's nearest records and the
    // model, which here takes every record it is offered, links them. The
    // worker pauses between jobs, so the store is kept small.
    const topics = 6;
    const vector = (i) => Array.from({ length: topics }, (_, axis) => (axis === i % topics ? 1 : 0.02 * (((i * 7 + axis * 3) % 5) + 1)));
    const store = Array.from({ length: 24 }, (_, i) => ({
      id: `w${i}`,
      type: TYPES[i % TYPES.length],
      title: `Worker linked record ${i} about topic ${i % topics} of the roadmap`,
      summary: 'Linked by the worker to the records most like it.',
      created_at: new Date(Date.UTC(2026, 0, 2, 0, 0, i)).toISOString(),
    }));
    const worked = await startHarness({
      seed: {
        records: store,
        embeddings: store.map((record, i) => ({ record_id: record.id, vector: JSON.stringify(vector(i)), model: 'nomic-embed-text-v1.5' })),
        job_queue: store.map((record) => ({ job_type: 'link', payload: JSON.stringify({ record_id: record.id }), status: 'pending' })),
      },
      providerScript: {
        routes: [
          {
            path: '/api/tray/proxy/link',
            response: {
              content: JSON.stringify({
                links: store.map((record, i) => ({ target_id: record.id, kind: ['same_topic', 'depends_on', 'causes', 'contradicts'][i % 4], weight: 0.8, explanation: 'alike' })),
              }),
            },
          },
        ],
      },
    });
    try {
      await waitFor(async () => {
        const [total, pending] = await worked.invoke('get_job_counts');
        return total >= store.length && pending === 0;
      }, 'the link jobs done');
      const { edges } = await worked.invoke('get_graph_data');
      assert.ok(edges.length >= store.length, `${edges.length} links`);
      const { page, context } = await openBoard(browser, worked, { width: 1920, height: 1080 });
      const laid = await fittedCards(page, store.length);
      assert.equal(await page.getByTestId('graph-counter').textContent(), `${store.length} memories · ${edges.length} links`);
      assert.deepEqual(coveredCentres(laid), []);
      assert.deepEqual(coveredTitles(laid), []);
      await screenshot(page, 'board-worker-linked');
      await context.close();
    } finally {
      await worked.stop();
    }
  });
});
