// The memories, memory detail and transcripts pages against a seeded store,
// sharing through the fake service.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { waitFor } from './support/browser.mjs';
import { assertNothingRan, commands, go, hostile, openMain, pictureTests } from './support/pages.mjs';
import { memoriesSeed } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const seed = memoriesSeed();

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

const card = (page, text) => page.getByTestId('memory-card').filter({ hasText: text });

describe('memories', () => {
  test('filters by type, by text, and takes a filter from a navigate event once', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories', 'decision');
    await waitFor(async () => (await page.getByTestId('memories-count').textContent()) === '1 memory filtered by decision', 'filtered');
    assert.deepEqual((await commands(harness, 'get_records')).at(-1), { params: { limit: 100, offset: 0, type_filter: 'decision' } });
    assert.ok(await card(page, 'Chose SQLite').getByText('90%').isVisible());
    assert.ok(await card(page, 'Chose SQLite').getByText('+1').isVisible(), 'three tags and the count of the others');

    // Clicking the chosen chip clears it.
    await page.getByRole('button', { name: 'Decision', exact: true }).click();
    await waitFor(async () => (await page.getByTestId('memories-count').textContent()) === '6 memories', 'unfiltered');
    await page.getByPlaceholder('Search memories...').fill('BACKUPS');
    await waitFor(async () => (await page.getByTestId('memories-count').textContent()) === '1 memory', 'text filter');
    await page.getByPlaceholder('Search memories...').fill('nothing like this');
    await page.getByText('Try adjusting your filters.').waitFor();

    await go(harness, page, '/explore');
    await page.getByText('Memory Types').waitFor();
    await go(harness, page, '/memories');
    await waitFor(async () => (await page.getByTestId('memories-count').textContent()) === '6 memories', 'the next visit is unfiltered');
    assert.ok(await page.getByText(hostile).first().isVisible());
    await assertNothingRan(page);
    await context.close();
  });

  test('counts nothing while loading; a failed load says so with Try again, not "Create your first memory"', async () => {
    const { page, context } = await openMain(browser, harness);
    await harness.delay('get_records', 1500);
    await go(harness, page, '/memories');
    await page.getByText('Search memories...').or(page.getByPlaceholder('Search memories...')).waitFor();
    assert.equal(await page.getByTestId('memories-count').textContent(), '', 'no count before the answer');
    await waitFor(async () => (await page.getByTestId('memories-count').textContent()) === '6 memories', 'the count');

    // Away to a page that reads no records, so the planned failure is this
    // page's.
    await go(harness, page, '/inbox');
    await page.getByText('Raw captures waiting for AI triage').waitFor();
    await harness.fail('get_records', 'database is locked');
    await go(harness, page, '/memories');
    const failure = page.getByTestId('load-error');
    await failure.getByText('Your memories could not be loaded.').waitFor();
    assert.equal(await page.getByText('Create your first memory to get started.').count(), 0);
    assert.equal(await page.getByTestId('memories-count').textContent(), '');
    await failure.getByRole('button', { name: 'Try again' }).click();
    await waitFor(async () => (await page.getByTestId('memories-count').textContent()) === '6 memories', 'loaded again');
    assert.equal(await failure.count(), 0);
    await context.close();
  });

  test('deletes only after the confirmation', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories');
    const target = card(page, 'Scratch idea');
    await target.waitFor();
    const remove = async (accept) => {
      page.once('dialog', (dialog) => {
        assert.equal(dialog.message(), 'Delete this memory?');
        void (accept ? dialog.accept() : dialog.dismiss());
      });
      await target.getByRole('button', { name: 'Memory actions' }).click();
      await page.getByRole('menuitem', { name: 'Delete memory' }).click();
    };
    await remove(false);
    assert.equal((await commands(harness, 'delete_record')).length, 0);
    assert.equal(await target.count(), 1);
    await remove(true);
    await target.waitFor({ state: 'detached' });
    assert.deepEqual(await commands(harness, 'delete_record'), [{ id: 'scratch' }]);
    await context.close();
  });

  test('a new memory takes the first 80 characters as its title and joins its project', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories');
    for (const [text, title] of [
      ['x'.repeat(80), 'x'.repeat(80)],
      [`${'y'.repeat(76)}😀😀zzz`, `${'y'.repeat(76)}😀...`],
    ]) {
      await page.getByRole('button', { name: 'New Memory' }).click();
      await page.getByText('Ctrl+Enter').waitFor();
      const typed = page.getByRole('dialog').locator('textarea');
      await typed.fill(`  ${text}  `);
      // The project list opens below its button, clear of the text typed.
      await page.getByRole('button', { name: 'No project' }).click();
      const [list, field] = await Promise.all([page.getByRole('listbox').boundingBox(), typed.boundingBox()]);
      assert.ok(list !== null && field !== null && list.y >= field.y + field.height, `the list at ${list?.y}, the text down to ${field ? field.y + field.height : '?'}`);
      await page.getByRole('option', { name: 'Alpha' }).click();
      await typed.press('Control+Enter');
      await page.getByText('Memory captured!').waitFor();
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      const created = (await commands(harness, 'create_record')).at(-1);
      assert.deepEqual(created, { params: { title, content: text, record_type: 'note' } });
      const added = (await commands(harness, 'add_record_to_project')).at(-1);
      assert.equal(added.projectId, 'pa');
      await card(page, title).waitFor();
    }
    await context.close();
  });

  test('a new memory the store refuses stays in the dialog, which says why', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories');
    await page.getByRole('button', { name: 'New Memory' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.locator('textarea').fill('Renew the certificate in June');
    await harness.fail('create_record', 'database is locked');
    await dialog.getByRole('button', { name: 'Capture' }).click();
    await dialog.getByRole('alert').getByText('The memory was not saved: database is locked').waitFor();
    assert.equal(await dialog.locator('textarea').inputValue(), 'Renew the certificate in June');
    assert.equal(await page.getByText('Memory captured!').count(), 0);
    await dialog.getByRole('button', { name: 'Capture' }).click();
    await page.getByText('Memory captured!').waitFor();
    await dialog.waitFor({ state: 'detached' });
    await card(page, 'Renew the certificate in June').waitFor();
    await context.close();
  });
});

describe('memory detail', () => {
  test('edits the title and empties the summary, as the store then reads', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories/dec');
    await page.getByTestId('record-title').waitFor();
    assert.ok(await page.getByText('90% confidence').isVisible());
    assert.ok(await page.getByText('You', { exact: true }).isVisible());
    assert.equal(await page.getByTestId('link-kind').textContent(), 'depends on');
    assert.equal(await page.getByText('Updated').count(), 0);

    await page.getByRole('button', { name: 'Edit' }).click();
    await page.getByRole('textbox', { name: 'Title' }).fill('Chose SQLite for good');
    await page.getByPlaceholder('Summary...').fill('');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await waitFor(async () => (await page.getByTestId('record-title').textContent()) === 'Chose SQLite for good', 'saved');
    assert.equal(await page.getByTestId('record-summary').count(), 0);
    assert.deepEqual((await commands(harness, 'update_record')).at(-1), { params: { id: 'dec', title: 'Chose SQLite for good', summary: '' } });
    const stored = await harness.invoke('get_record', { id: 'dec' });
    assert.equal(stored.title, 'Chose SQLite for good');
    assert.ok(stored.summary === null || stored.summary === '', `summary read back as ${stored.summary}`);

    // Into Alpha, then to Beta: out of Alpha first.
    const choice = page.getByTestId('project-choice');
    await waitFor(async () => (await choice.textContent()) === 'Unassigned', 'unassigned');
    await choice.click();
    await page.getByRole('option', { name: 'Alpha' }).click();
    await waitFor(async () => (await choice.textContent()) === 'Alpha', 'in Alpha');
    await choice.click();
    await page.getByRole('option', { name: 'Beta' }).click();
    await waitFor(async () => (await choice.textContent()) === 'Beta', 'in Beta');
    const moves = (await harness.log()).filter((entry) => /^(add|remove)_record_(to|from)_project$/.test(entry.name) && entry.args.recordId === 'dec');
    assert.deepEqual(moves.map((entry) => `${entry.name}:${entry.args.projectId}`), [
      'add_record_to_project:pa',
      'remove_record_from_project:pa',
      'add_record_to_project:pb',
    ]);
    assert.equal((await harness.invoke('get_record_project', { recordId: 'dec' }))?.id, 'pb');
    await context.close();
  });

  test('a change the store refuses stays in the editor, which says why', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories/note');
    await page.getByTestId('record-title').waitFor();
    await page.getByRole('button', { name: 'Edit' }).click();
    await page.getByRole('textbox', { name: 'Title' }).fill('A title the store refuses');
    await harness.fail('update_record', 'disk I/O error');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await page.getByRole('alert').getByText('Your changes were not saved: disk I/O error').waitFor();
    assert.equal(await page.getByRole('textbox', { name: 'Title' }).inputValue(), 'A title the store refuses');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await waitFor(async () => (await page.getByTestId('record-title').textContent()) === 'A title the store refuses', 'saved');
    assert.equal(await page.getByRole('alert').count(), 0);
    await context.close();
  });

  test('a record that does not load goes back to the memories', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories/no-such-record');
    await page.getByTestId('memories-count').waitFor();
    await context.close();
  });

});

describe('transcripts', () => {
  test('deletes after the confirmation', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/transcripts');
    const broken = page.getByTestId('transcript-card').filter({ hasText: 'Garbled recording' });
    await broken.waitFor();
    page.once('dialog', (dialog) => {
      assert.equal(dialog.message(), 'Delete this transcript?');
      void dialog.accept();
    });
    await broken.hover();
    await broken.getByRole('button', { name: 'Delete' }).click();
    await broken.waitFor({ state: 'detached' });
    await context.close();
  });

  test('an empty list says how to record', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/transcripts');
    await page.getByPlaceholder('Search transcripts...').fill('zzz-nothing');
    await page.getByText('No transcripts yet').waitFor();
    assert.ok(await page.getByText('Press Super+Shift+M or click "Start Meeting" from the tray to record your first meeting.').isVisible());
    await context.close();
  });

  test('a failed load says so with Try again, not "No transcripts yet"', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/inbox');
    await page.getByText('Raw captures waiting for AI triage').waitFor();
    await harness.fail('get_records', 'disk I/O error');
    await go(harness, page, '/transcripts');
    const failure = page.getByTestId('load-error');
    await failure.getByText('Your transcripts could not be loaded.').waitFor();
    assert.equal(await page.getByText('No transcripts yet').count(), 0);
    assert.equal(await page.getByTestId('transcripts-count').textContent(), '', 'no "0 transcripts recorded"');
    await failure.getByRole('button', { name: 'Try again' }).click();
    await page.getByTestId('transcript-card').first().waitFor();
    assert.match(await page.getByTestId('transcripts-count').textContent(), /^\d+ transcripts? recorded$/);
    assert.equal(await failure.count(), 0);
    await context.close();
  });
});

describe('pictures', () => {
  pictureTests(() => ({ browser, harness }), [
    ['memories', '/memories', 'memories-count'],
    ['memory-detail', '/memories/tr', 'record-title'],
    ['transcripts', '/transcripts', 'transcripts-count'],
  ]);
});
