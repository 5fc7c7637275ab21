// The dashboard against a seeded store: briefing, counts, tiles, charts,
// the ask box, failures and time zones; then an empty store.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { logged, pixel, waitFor } from './support/browser.mjs';
import { startHarness } from './support/harness.mjs';
import { assertNothingRan, commands, go, hostile, openMain, photograph, withEmptyStore } from './support/pages.mjs';
import { ago, day, minute } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

// Records today (one a decision), three days ago (a gap day before it) and
// one of a type outside the dashboard's table.
const seed = {
  records: [
    { id: 'd1', type: 'decision', title: 'Chose SQLite', summary: 'One file, no server', tags: '["storage","db"]', created_at: ago(minute), updated_at: ago(minute) },
    { id: 't1', type: 'tasklike', title: 'Write the release notes', tags: '["release"]', created_at: ago(2 * minute), updated_at: ago(2 * minute) },
    { id: 'h1', type: 'note', title: hostile, summary: hostile, tags: JSON.stringify([hostile]), created_at: ago(3 * minute), updated_at: ago(3 * minute) },
    { id: 'i1', type: 'insight', title: 'Mornings are quieter', created_at: ago(3 * day), updated_at: ago(3 * day) },
    { id: 'm1', type: 'mystery', title: 'Odd one', created_at: ago(3 * day), updated_at: ago(3 * day) },
  ],
  raw_items: [
    { id: 'c1', content: 'Waiting', source_type: 'quick_capture', status: 'pending', created_at: ago(minute) },
    { id: 'c2', content: 'Done with', source_type: 'quick_capture', status: 'triaged', created_at: ago(minute) },
  ],
  notifications: [
    { id: 'n1', type: 'todo', title: 'Pending one', status: 'unread' },
    { id: 'n2', type: 'todo', title: 'Pending two', status: 'unread' },
  ],
  chat_threads: [{ id: 't-old', title: 'Old thread', updated_at: ago(minute) }],
  chat_messages: [{ id: 'q-old', thread_id: 't-old', role: 'user', content: 'Old question', created_at: ago(minute) }],
};

// The store counts calendar days in UTC.
const utcDates = [...new Set(seed.records.map((record) => record.created_at.slice(0, 10)))].sort();
const today = new Date().toISOString().slice(0, 10);
const recordsToday = seed.records.filter((record) => record.created_at >= today).length;
const weekday = (date) => new Date(`${date}T00:00:00Z`).toLocaleDateString('en-US', { weekday: 'short', timeZone: 'UTC' });

const primary = [98, 69, 211]; // hsl(252 62% 55%), the same in both themes

function assertColour(actual, expected, what) {
  assert.ok(actual.every((value, i) => Math.abs(value - expected[i]) <= 3), `${what}: ${actual} is not ${expected}`);
}

let browser;
let harness;

// The worker queues triage for the seeded capture, which has no job, when
// it starts; the triage request then waits far longer than any test, so the
// capture stays waiting for the dashboard to count. Other requests get the
// fake provider's refusal as before.
const providerScript = { routes: [{ path: '/api/tray/proxy/triage', response: { delay_ms: 600_000, json: {} } }] };

withBrowserAndServer({ seed, providerScript }, (started, server) => {
  browser = started;
  harness = server;
});

async function openDashboard(options) {
  const window = await openMain(browser, harness, options);
  await go(harness, window.page, '/explore');
  await window.page.getByText('Memory Types').waitFor();
  return window;
}

describe('dashboard', () => {
  test('a seeded store shows its briefing, counts, tiles and charts', async () => {
    const { page, context } = await openDashboard();
    const calls = await commands(harness, 'get_records');
    assert.deepEqual(calls.at(-1), { params: { limit: 8, offset: 0, type_filter: null } });

    assert.equal(await page.getByTestId('dashboard-subtitle').textContent(), '3 memories captured in the last 24 hours.');
    assert.equal(await page.getByTestId('dashboard-today').textContent(), `${recordsToday} new today / 5 this week`);
    const briefing = page.getByTestId('briefing');
    assert.ok(await briefing.getByText('Start Today').isVisible());
    const groups = await briefing.getByTestId('briefing-group').locator('button').first().allTextContents();
    assert.ok(groups.length > 0);
    const titles = await briefing.getByTestId('briefing-group').evaluateAll((nodes) => nodes.map((node) => node.querySelector('button span:nth-child(2)')?.textContent));
    assert.deepEqual(titles, ['Decisions', 'Action Items', 'Other']);
    // "Other" starts closed.
    assert.equal(await briefing.getByText(hostile).count(), 0);
    await briefing.getByRole('button', { name: /^Other/ }).click();
    await briefing.getByText(hostile).first().waitFor();

    const stats = await page.getByTestId('stat-card').allTextContents();
    assert.deepEqual(stats, ['5Memories', '1Decisions', '0Entities', '0Connections', `${recordsToday}Today`]);
    const tiles = page.getByTestId('type-tile');
    assert.deepEqual(await tiles.allTextContents(), ['1Decisions', '1Insights', '0Meetings', '0Transcripts', '0Ideas', '0Context', '1Tasks', '1Notes']);
    assert.equal(await tiles.nth(2).evaluate((tile) => getComputedStyle(tile).opacity), '0.4');

    // One bar a day with records, none for the days between.
    const bars = page.getByTestId('activity-bar');
    await waitFor(async () => (await bars.count()) === utcDates.length, 'a bar a day with records');
    const firstSlice = page.getByTestId('type-slice').first();
    assert.equal(await firstSlice.getAttribute('fill'), '#8b5cf6');
    // And on screen: the middle of the first bar in the primary colour, the
    // middle of the first slice (five equal ones from three o'clock
    // anticlockwise) in violet.
    await page.getByTestId('type-chart').scrollIntoViewIfNeeded();
    const bar = await bars.first().boundingBox();
    assertColour(await pixel(page, bar.x + bar.width / 2, bar.y + bar.height / 2), primary, 'the first bar');
    const pie = await page.getByTestId('type-chart').boundingBox();
    const angle = (36 * Math.PI) / 180;
    const [sliceX, sliceY] = [pie.x + pie.width / 2 + 55 * Math.cos(angle), pie.y + pie.height / 2 - 55 * Math.sin(angle)];
    assertColour(await pixel(page, sliceX, sliceY), [0x8b, 0x5c, 0xf6], 'the first slice');
    assert.ok(await page.getByText('mystery').first().isVisible(), 'the unknown type is named by its value');
    // A recent row is one record: its type in the singular.
    const recent = (title) => page.getByTestId('recent-row').filter({ hasText: title });
    assert.ok(await recent('Chose SQLite').getByText('Decision', { exact: true }).isVisible());
    assert.ok(await recent('Write the release notes').getByText('Task', { exact: true }).isVisible());

    // The way into the inbox counts what waits there.
    await page.getByRole('button', { name: '1 capture to triage' }).click();
    await page.getByText('Raw captures waiting for AI triage').waitFor();
    await assertNothingRan(page);
    await context.close();
  });

  test('the charts tell about a bar or a slice under the pointer and by keyboard', async () => {
    const { page, context } = await openDashboard();
    const tooltip = page.getByTestId('chart-tooltip');
    const activity = page.getByTestId('activity-chart');
    await activity.scrollIntoViewIfNeeded();
    const counts = utcDates.map((date) => seed.records.filter((record) => record.created_at.startsWith(date)).length);
    const title = (date) => new Date(`${date}T00:00:00`).toLocaleDateString('en-US', { weekday: 'long', month: 'short', day: 'numeric' });

    // Anywhere over a day, above its bar too, with the day's band shaded.
    const lastBar = await page.getByTestId('activity-bar').last().boundingBox();
    await page.mouse.move(lastBar.x + lastBar.width / 2, lastBar.y - 20);
    await waitFor(async () => (await tooltip.count()) === 1, 'the tooltip');
    const lines = () => tooltip.locator('p').allInnerTexts();
    assert.deepEqual(await lines(), [title(utcDates.at(-1)), `Memories : ${counts.at(-1)}`]);
    assert.equal(await page.getByTestId('activity-cursor').count(), 1);
    const shown = await tooltip.boundingBox();
    const chart = await activity.boundingBox();
    assert.ok(shown.x >= chart.x && shown.x + shown.width <= chart.x + chart.width, 'the tooltip inside the chart');
    await page.mouse.move(0, 0);
    await waitFor(async () => (await tooltip.count()) === 0, 'no tooltip once the pointer has gone');

    // By keyboard: the first day on focus, the arrows move, Enter hides and
    // shows, and leaving the chart hides it.
    await activity.locator('svg').focus();
    await waitFor(async () => (await tooltip.count()) === 1, 'the tooltip on focus');
    assert.deepEqual(await lines(), [title(utcDates[0]), `Memories : ${counts[0]}`]);
    await page.keyboard.press('ArrowRight');
    await waitFor(async () => (await tooltip.innerText()).startsWith(title(utcDates[1])), 'the next day');
    await page.keyboard.press('ArrowRight');
    assert.ok((await tooltip.innerText()).startsWith(title(utcDates.at(-1))), 'the last day stays');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await tooltip.count()) === 0, 'hidden by Enter');
    await page.keyboard.press('Enter');
    await waitFor(async () => (await tooltip.count()) === 1, 'shown again by Enter');

    // The types' ring: its first slice on focus, then the next.
    await page.keyboard.press('Tab');
    await waitFor(async () => (await tooltip.count()) === 1 && (await tooltip.innerText()) !== '' && !(await tooltip.innerText()).includes('Memories'), 'the ring\'s tooltip');
    const typeNames = await page.getByTestId('type-chart').locator('xpath=..').locator('li').allInnerTexts();
    const sliceText = async () => (await tooltip.innerText()).split(' : ')[0];
    assert.equal(await sliceText(), typeNames[0]);
    await page.keyboard.press('ArrowRight');
    await waitFor(async () => (await sliceText()) === typeNames[1], 'the next slice');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    await waitFor(async () => (await tooltip.count()) === 0, 'no tooltip once the charts lose the focus');

    // And under the pointer, by the middle of the slice.
    const ring = await page.getByTestId('type-chart').boundingBox();
    await page.mouse.move(ring.x + ring.width / 2 + 55 * Math.cos(Math.PI / 8), ring.y + ring.height / 2 - 55 * Math.sin(Math.PI / 8));
    await waitFor(async () => (await tooltip.count()) === 1, 'the slice\'s tooltip');
    assert.equal(await sliceText(), typeNames[0]);
    await context.close();
  });

  test('weekday labels read the date as local midnight west of UTC', async () => {
    const { page, context } = await openDashboard({ timezoneId: 'America/Los_Angeles' });
    // Read as UTC midnight, each date would show the day before here.
    const ticks = page.getByTestId('activity-day');
    await waitFor(async () => (await ticks.count()) === utcDates.length, 'a tick a day');
    assert.deepEqual(await ticks.allTextContents(), utcDates.map(weekday));
    await context.close();
  });

  test('the ask box and a suggestion ask in a fresh thread of the chat', async () => {
    const { page, context } = await openMain(browser, harness);
    // A thread open in the chat first: the question must not land in it.
    await page.getByTestId('sidebar').getByText('Old thread').click();
    await page.getByText('Old question').waitFor();
    await go(harness, page, '/explore');
    await page.getByText('Memory Types').waitFor();

    const send = page.getByRole('button', { name: 'Ask', exact: true });
    assert.equal(await send.isDisabled(), true);
    await page.getByPlaceholder('Ask your memory anything...').fill('  What did I decide?  ');
    await send.click();
    await page.getByPlaceholder('Ask me anything...').waitFor();
    await waitFor(async () => (await page.getByTestId('bubble-user').allInnerTexts()).includes('What did I decide?'), 'the question in the chat');
    assert.deepEqual(await page.getByTestId('bubble-user').allInnerTexts(), ['What did I decide?']);
    const [asked] = await commands(harness, 'ask_ai_stream');
    assert.equal(asked.question, 'What did I decide?');
    assert.notEqual(asked.threadId, 't-old');
    assert.deepEqual(await commands(harness, 'create_chat_thread'), [{ title: 'What did I decide?' }]);
    await waitFor(() => page.getByPlaceholder('Ask me anything...').isEnabled(), 'the answer ended');

    await go(harness, page, '/explore');
    await page.getByRole('button', { name: 'What are my open tasks?' }).click();
    await waitFor(async () => (await commands(harness, 'ask_ai_stream')).length === 2, 'the suggestion asked');
    const second = (await commands(harness, 'ask_ai_stream'))[1];
    assert.equal(second.question, 'What are my open tasks?');
    assert.ok(![asked.threadId, 't-old'].includes(second.threadId), 'a thread of its own');
    await waitFor(async () => (await page.getByTestId('bubble-user').allInnerTexts()).join() === 'What are my open tasks?', 'only the suggestion in the chat');
    await context.close();
  });

  test('a failing load says so, not that the store is empty, and loads again on request', async () => {
    await harness.fail('get_today_briefing', 'database is locked');
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/explore');
    const failure = page.getByTestId('load-error');
    await failure.getByText('The dashboard could not be loaded.').waitFor();
    assert.equal(await page.getByTestId('dashboard-subtitle').textContent(), "Here's your memory workspace overview.");
    for (const text of ['No activity yet', 'Create your first memory', 'No memories yet', 'No data yet']) {
      assert.equal(await page.getByText(text).count(), 0, text);
    }
    assert.equal(await page.getByTestId('stat-card').count(), 0);
    assert.ok((await logged(harness, 'command', 'get_today_briefing')).length > 0);

    await failure.getByRole('button', { name: 'Try again' }).click();
    await page.getByText('Memory Types').waitFor();
    assert.equal(await failure.count(), 0);
    assert.equal(await page.getByTestId('stat-card').count(), 5);
    await context.close();
  });

  test('looks right at both sizes in both themes', async () => {
    await photograph(browser, harness, 'dashboard', async (page) => {
      await go(harness, page, '/explore');
      await page.getByTestId('activity-bar').first().waitFor();
      await page.getByTestId('type-slice').first().waitFor();
    });
  });
});

describe('dashboard of a busy store', () => {
  test('the activity axis shows counts of 1,000 and more whole, and the type tiles their names at 1024 px', async () => {
    const records = Array.from({ length: 1000 }, (_, index) => ({ id: `r${index}`, type: index % 2 === 0 ? 'transcript' : 'note', title: `Capture ${index}`, created_at: ago(minute), updated_at: ago(minute) }));
    const busy = await startHarness({ seed: { records } });
    try {
      const { page, context } = await openMain(browser, busy, { size: { width: 1024, height: 768 } });
      await go(busy, page, '/explore');
      await page.getByTestId('activity-bar').first().waitFor();
      const ticks = page.getByTestId('activity-tick');
      assert.deepEqual(await ticks.allTextContents(), ['0', '250', '500', '750', '1000']);
      const chart = await page.getByTestId('activity-chart').boundingBox();
      for (const tick of await ticks.all()) {
        const box = await tick.boundingBox();
        assert.ok(box !== null && box.x >= chart.x, `"${await tick.textContent()}" starts at ${box?.x}, left of the chart at ${chart.x}`);
      }
      const cut = await page.getByTestId('type-tile').evaluateAll((tiles) =>
        tiles.map((tile) => tile.lastElementChild).filter((label) => label !== null && label.scrollWidth > label.clientWidth).map((label) => label.textContent),
      );
      assert.deepEqual(cut, [], 'type names cut short');
      await context.close();
    } finally {
      await busy.stop();
    }
  });
});

describe('dashboard of an empty store', () => {
  test('shows every empty text', async () => {
    await withEmptyStore(browser, async (page, empty) => {
      await go(empty, page, '/explore');
      await page.getByText('No data yet').waitFor();
      for (const text of [
        "Here's your memory workspace overview.",
        'No activity yet',
        'Create your first memory',
        'No memories yet',
        'Velmarin will automatically capture and organize your knowledge as you work.',
        'No tags yet. Tags are extracted automatically from memories.',
      ]) {
        assert.ok(await page.getByText(text, { exact: true }).isVisible(), text);
      }
      assert.equal(await page.getByTestId('briefing').count(), 0);
    });
  });
});
