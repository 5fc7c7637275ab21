// The projects, project detail and search pages against a seeded store.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { settle, waitFor } from './support/browser.mjs';
import { assertNothingRan, commands, go, hostile, openMain, pictureTests } from './support/pages.mjs';
import { at, day, hour } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const seed = {
  records: [
    { id: 'r1', type: 'transcript', title: 'Kickoff call', summary: 'Scope agreed', tags: '["kickoff","plan","q3","team","extra"]', ...at(hour) },
    { id: 'r2', type: 'mystery', title: 'Strange find', ...at(2 * hour) },
    { id: 'r3', type: 'transcript', title: 'Follow-up call', tags: 'not json', ...at(3 * hour) },
    { id: 'r4', type: 'decision', title: hostile, summary: hostile, tags: JSON.stringify([hostile]), ...at(4 * hour) },
  ],
  projects: [
    { id: 'old', name: 'Launch', description: 'The spring launch', color: '#f97316', ...at(8 * day) },
    { id: 'one', name: 'solo', color: '#3b82f6', ...at(hour) },
    { id: 'evil', name: hostile, description: hostile, ...at(2 * day) },
  ],
  project_records: [
    { project_id: 'old', record_id: 'r1' },
    { project_id: 'old', record_id: 'r2' },
    { project_id: 'old', record_id: 'r3' },
    { project_id: 'one', record_id: 'r4' },
  ],
};

// The service's triage keeps every capture as a task named by this title.
const verdict = {
  should_store: true,
  record_type: 'tasklike',
  title: 'Book the venue',
  summary: 'For the launch',
  tags: ['launch'],
  entities: [],
  confidence: 0.8,
  why_kept_or_dropped: 'a task',
};
const providerScript = { routes: [{ path: '/api/tray/proxy/triage', response: { content: JSON.stringify(verdict) } }] };

let browser;
let harness;

withBrowserAndServer({ seed, providerScript }, (started, server) => {
  browser = started;
  harness = server;
});

const projectCard = (page, text) => page.getByTestId('project-card').filter({ hasText: text });

describe('projects', () => {
  test('cards, creation with a colour and deletion', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/projects');
    const launch = projectCard(page, 'The spring launch');
    await launch.waitFor();
    assert.ok(await launch.getByText('1 weeks ago').isVisible());
    assert.ok(await launch.getByText('3 Memories').isVisible());
    assert.equal(await launch.getByTestId('project-square').textContent(), 'L');
    assert.ok(await projectCard(page, 'solo').getByText('1 Memory', { exact: true }).isVisible());
    assert.equal(await projectCard(page, 'solo').getByTestId('project-square').textContent(), 'S');
    assert.ok(await page.getByText(hostile).first().isVisible());
    await assertNothingRan(page);

    await page.getByRole('button', { name: 'New Project' }).first().click();
    const create = page.getByRole('button', { name: 'Create', exact: true });
    assert.equal(await create.isDisabled(), true);
    await page.getByPlaceholder('e.g. Product Launch, Research').fill('  Research  ');
    await page.getByPlaceholder('Optional description...').fill('  Papers to read ');
    await page.getByRole('button', { name: '#14b8a6' }).click();
    await harness.fail('create_project', 'database is locked');
    await create.click();
    await page.getByRole('alert').getByText('The project was not created: database is locked').waitFor();
    assert.equal(await page.getByPlaceholder('e.g. Product Launch, Research').inputValue(), '  Research  ', 'the typed name is kept');
    await create.click();
    await projectCard(page, 'Papers to read').waitFor();
    assert.deepEqual((await commands(harness, 'create_project')).at(-1), { params: { name: 'Research', description: 'Papers to read', color: '#14b8a6' } });

    const research = projectCard(page, 'Papers to read');
    await research.hover();
    await research.getByRole('button', { name: 'Delete project' }).click();
    await research.waitFor({ state: 'detached' });
    assert.equal((await commands(harness, 'delete_project')).length, 1);
    await context.close();
  });

  test('a failed load says so with Try again, not "Create your first project"', async () => {
    const { page, context } = await openMain(browser, harness);
    await harness.fail('get_projects', 'database is locked');
    await go(harness, page, '/projects');
    const failure = page.getByTestId('load-error');
    await failure.getByText('Your projects could not be loaded.').waitFor();
    assert.equal(await page.getByText('No projects yet').count(), 0);
    assert.equal(await page.getByText('Create your first project to organize memories.').count(), 0);
    await failure.getByRole('button', { name: 'Try again' }).click();
    await projectCard(page, 'The spring launch').waitFor();
    assert.equal(await failure.count(), 0);
    await context.close();
  });

  test('the detail page: chips in order, removal, and an unknown project', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/projects/old');
    await page.getByTestId('project-count').waitFor();
    assert.equal(await page.getByTestId('project-count').textContent(), '3 memories');
    assert.deepEqual(await page.getByTestId('type-chip').allTextContents(), ['Transcript2', 'mystery1']);
    const followUp = page.getByTestId('memory-card').filter({ hasText: 'Follow-up call' });
    await followUp.hover();
    await followUp.getByRole('button', { name: 'Remove from project' }).click();
    await followUp.waitFor({ state: 'detached' });
    assert.deepEqual((await commands(harness, 'remove_record_from_project')).at(-1), { projectId: 'old', recordId: 'r3' });
    assert.equal((await harness.invoke('get_record', { id: 'r3' })).title, 'Follow-up call', 'the record stays');

    await go(harness, page, '/projects/no-such-project');
    await page.getByText('Project not found').waitFor();
    await page.getByRole('button', { name: 'Back to Projects' }).click();
    await projectCard(page, 'The spring launch').waitFor();
    await context.close();
  });

  test('"Add Memory" captures through Quick Save, and triage puts the record into the project', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/projects/old');
    await page.getByRole('button', { name: 'Add Memory' }).first().click();
    const dialog = page.getByRole('dialog');
    await dialog.locator('textarea').fill('Book the venue for the launch');
    await dialog.locator('textarea').press('Control+Enter');
    await waitFor(async () => (await commands(harness, 'capture_text')).length === 1, 'the capture');
    assert.deepEqual(JSON.parse((await commands(harness, 'capture_text'))[0].metadata), { project_id: 'old' });
    const inProject = async () => (await harness.invoke('get_project_records', { projectId: 'old' })).some((record) => record.title === verdict.title);
    await waitFor(inProject, 'the triaged record in the project');
    // The page does not reload by itself; the next visit shows the record.
    await go(harness, page, '/projects');
    await projectCard(page, 'The spring launch').waitFor();
    await go(harness, page, '/projects/old');
    await page.getByTestId('memory-card').filter({ hasText: verdict.title }).waitFor();
    await context.close();
  });
});

describe('search', () => {
  test('recent records first, one search a pause, and never an older answer', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/search');
    const field = page.getByPlaceholder('Search your memories...');
    await page.getByText('Recent memories').waitFor();
    assert.deepEqual((await commands(harness, 'get_records')).at(-1), { params: { limit: 10, offset: 0, type_filter: null } });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('placeholder')), 'Search your memories...');
    assert.ok(await page.getByTestId('search-row').filter({ hasText: 'Kickoff call' }).getByText('+1').isVisible());
    assert.ok(await page.getByText(hostile).first().isVisible());

    // Typed and cleared within the pause: nothing is sent.
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 10_000);
    await field.pressSequentially('kick');
    await field.fill('');
    await page.clock.runFor(1_000);
    assert.equal((await commands(harness, 'search_records')).length, 0);

    await field.pressSequentially('call');
    await page.clock.runFor(300);
    await page.getByText('2 results for "call"').waitFor();
    assert.deepEqual(await commands(harness, 'search_records'), [{ query: 'call' }]);

    // A slow older answer must not replace the newer one.
    await harness.delay('search_records', 1_500);
    const slowAnswer = page.waitForResponse((response) => response.url().endsWith('/__ipc/search_records') && (response.request().postData() ?? '').includes('kickoff'));
    await field.fill('kickoff');
    await page.clock.runFor(300);
    await waitFor(async () => (await commands(harness, 'search_records')).length === 2, 'the slow search sent');
    await field.fill('follow');
    await page.clock.runFor(300);
    await page.getByText('1 result for "follow"').waitFor();
    await slowAnswer;
    assert.ok(await page.getByText('1 result for "follow"').isVisible(), 'the newer answer stays');

    await harness.fail('search_records', 'FTS index is corrupt');
    await field.fill('broken');
    await page.clock.runFor(300);
    await page.getByText('Search failed: FTS index is corrupt').waitFor();
    assert.ok(await page.getByText('No results for "broken"').isVisible());
    await assertNothingRan(page);
    await context.close();
  });

  test('an answer that lands after the text changed, before the next search starts, is never shown', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/search');
    const field = page.getByPlaceholder('Search your memories...');
    await page.getByText('Recent memories').waitFor();
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 10_000);

    await harness.delay('search_records', 1_500);
    const slowAnswer = page.waitForResponse((response) => response.url().endsWith('/__ipc/search_records'));
    await field.fill('strange');
    await page.clock.runFor(300);
    // The clock stands still: the next search waits out its pause while the
    // answer for the old text arrives.
    await field.fill('strangest');
    await (await slowAnswer).finished();
    await settle(page);
    assert.equal(await page.getByTestId('search-row').count(), 0, 'the answer for "strange" is not shown');

    await page.clock.runFor(300);
    await page.getByText('No results for "strangest"').waitFor();
    assert.deepEqual((await commands(harness, 'search_records')).slice(-2), [{ query: 'strange' }, { query: 'strangest' }]);
    await context.close();
  });
});

describe('pictures', () => {
  pictureTests(() => ({ browser, harness }), [
    ['projects', '/projects', 'project-card'],
    ['project-detail', '/projects/old', 'project-count'],
    ['search', '/search', 'search-row'],
  ]);
});
