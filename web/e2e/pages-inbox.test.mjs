// The inbox against seeded captures, with the worker held by a provider
// that never answers, so queued triage jobs stay where the test can see them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { logged, waitFor } from './support/browser.mjs';
import { assertNothingRan, commands, go, hostile, openMain, photograph, withEmptyStore } from './support/pages.mjs';
import { ago, minute } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const seed = {
  raw_items: [
    { id: 'c1', content: 'First capture\nsecond line', source_type: 'quick_capture', status: 'pending', created_at: ago(1 * minute) },
    { id: 'c2', content: hostile, source_type: 'clipboard', status: 'pending', created_at: ago(2 * minute) },
    { id: 'c3', content: 'Third capture', source_type: 'screen', status: 'pending', created_at: ago(3 * minute) },
    { id: 'c4', content: 'Merged away', source_type: 'screen', status: 'merged', created_at: ago(4 * minute) },
  ],
};

// Every request to the provider waits far longer than any test.
const providerScript = { routes: [{ path: '/*', response: { delay_ms: 600_000, json: {} } }] };

let browser;
let harness;

withBrowserAndServer({ seed, providerScript }, (started, server) => {
  browser = started;
  harness = server;
});

const row = (page, text) => page.getByTestId('inbox-row').filter({ hasText: text });
const tab = (page, name) => page.getByRole('tab', { name: new RegExp(`^${name}`) });

describe('inbox', () => {
  test('lists the captures with their counts, and ignores and restores', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/inbox');
    await row(page, 'Third capture').waitFor();
    assert.deepEqual((await commands(harness, 'get_raw_items')).at(-1), { limit: 100, statusFilter: null });
    // The counts come from a request of their own, after the list's.
    await waitFor(async () => (await tab(page, 'All').textContent()) === 'All4', 'the All count');
    assert.equal(await tab(page, 'New').textContent(), 'New3');
    assert.equal(await tab(page, 'Triaged').textContent(), 'Triaged');
    assert.ok(await page.getByRole('button', { name: 'Triage All (3)' }).isVisible());
    assert.ok(await row(page, 'First capture').getByText('via Quick Save').isVisible());
    // A source the system does not know is an internal id: not shown.
    assert.equal(await row(page, 'Third capture').getByText('via').count(), 0);
    assert.ok(await page.getByText(hostile).isVisible());
    await assertNothingRan(page);

    // A status the page does not know: no icon, a plain badge, no buttons.
    const merged = row(page, 'Merged away');
    assert.equal(await merged.getByTestId('status-icon').count(), 0);
    assert.equal(await merged.getByTestId('status-badge').textContent(), 'Merged');
    assert.equal(await merged.getByRole('button').count(), 0);

    await row(page, 'Third capture').getByRole('button', { name: 'Ignore' }).click();
    await row(page, 'Third capture').getByRole('button', { name: 'Restore' }).waitFor();
    await waitFor(async () => (await tab(page, 'New').textContent()) === 'New2', 'the New count after ignoring');
    await row(page, 'Third capture').getByRole('button', { name: 'Restore' }).click();
    await row(page, 'Third capture').getByRole('button', { name: 'Ignore' }).waitFor();
    assert.deepEqual(
      (await commands(harness, 'update_raw_item_status')).map(({ id, status }) => `${id}:${status}`),
      ['c3:ignored', 'c3:pending'],
    );

    await tab(page, 'New').click();
    await waitFor(async () => (await commands(harness, 'get_raw_items')).at(-1)?.statusFilter === 'pending', 'the pending tab');
    await page.getByTestId('inbox-row').filter({ hasText: 'Merged away' }).waitFor({ state: 'detached' });
    await context.close();
  });

  test('a failed load says so with Try again, not "No items" beside counted tabs', async () => {
    const { page, context } = await openMain(browser, harness);
    await harness.fail('get_raw_items', 'disk I/O error');
    await go(harness, page, '/inbox');
    const failure = page.getByTestId('load-error');
    await failure.getByText('Your inbox could not be loaded.').waitFor();
    assert.equal(await page.getByText('No items').count(), 0);
    // And on another tab, not the list of the one before.
    await failure.getByRole('button', { name: 'Try again' }).click();
    await row(page, 'Third capture').waitFor();
    await harness.fail('get_raw_items', 'disk I/O error');
    await tab(page, 'Triaged').click();
    await failure.waitFor();
    assert.equal(await page.getByTestId('inbox-row').count(), 0);
    assert.equal(await page.getByText('No items').count(), 0);
    await failure.getByRole('button', { name: 'Try again' }).click();
    await failure.waitFor({ state: 'detached' });
    await page.getByText('No items').waitFor();
    await context.close();
  });

  test('"Triage" spins until its reload has answered: the command, the list, the counts', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/inbox');
    await row(page, 'First capture').waitFor();
    await harness.delay('run_triage_on_item', 1_500);
    const before = (await harness.log()).length;
    const triage = row(page, 'First capture').getByRole('button', { name: 'Triage', exact: true });
    await triage.click();
    await waitFor(() => triage.isDisabled(), 'the button disabled');
    await waitFor(async () => !(await triage.isDisabled()), 'the button enabled again');
    const order = (await harness.log()).slice(before).filter((entry) => entry.kind === 'command').map((entry) => entry.name);
    assert.deepEqual(order.slice(0, 3), ['run_triage_on_item', 'get_raw_items', 'get_raw_items_count']);

    await context.close();
  });

  test('"Triage All" queues no second job for an item whose triage is queued', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/inbox');
    await row(page, 'Third capture').waitFor();
    await row(page, 'Third capture').getByRole('button', { name: 'Triage', exact: true }).click();
    await waitFor(async () => (await logged(harness, 'command', 'run_triage_on_item')).length > 0, 'triage queued');
    await page.getByRole('button', { name: /^Triage All/ }).click();
    await waitFor(async () => (await logged(harness, 'command', 'run_triage_all_pending')).length > 0, 'triage all');
    await page.getByRole('button', { name: /^Triage All/ }).waitFor();
    const jobs = await harness.invoke('get_recent_jobs', { limit: 50, offset: 0 });
    const forThird = jobs.filter((job) => job.job_type === 'triage' && job.payload.includes('c3'));
    assert.equal(forThird.length, 1, 'one triage job for the item triaged by hand');
    await context.close();
  });

  test('looks right at both sizes in both themes', async () => {
    await photograph(browser, harness, 'inbox', async (page) => {
      await go(harness, page, '/inbox');
      await row(page, 'Merged away').waitFor();
    });
  });
});

describe('inbox of an empty store', () => {
  test('says how to add items', async () => {
    await withEmptyStore(browser, async (page, empty) => {
      await go(empty, page, '/inbox');
      await page.getByText('No items').waitFor();
      assert.ok(await page.getByText('Use Quick Capture (Ctrl+K) to add items to your inbox.').isVisible());
      assert.equal(await page.getByRole('button', { name: /^Triage All/ }).count(), 0);
    });
  });
});
