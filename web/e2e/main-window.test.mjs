// The main window's shell: sidebar, top bar, notifications, theme, Quick
// Save, banners and events, against velmarin-ui-server.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { logged, openWindow, screenshot, waitFor } from './support/browser.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const size = { width: 1200, height: 800 };
const day = 24 * 60 * 60 * 1000;
const now = Date.now();
const ago = (ms) => new Date(now - ms).toISOString();

const hostile = '<img src=x onerror="window.__hacked=1"> **x** <script>window.__hacked=2</script>';

const notifications = [
  ...Array.from({ length: 11 }, (_, i) => ({
    id: `todo-${i}`,
    type: 'todo',
    // The oldest's title is one long word.
    title: i === 10 ? `Task_${i}_${'renew_the_certificate_'.repeat(5)}` : `Task ${i}`,
    body: 'Do the thing',
    object_type: 'record',
    object_id: 'r1',
    created_at: ago(i * 1000),
  })),
  { id: 'insight-1', type: 'insight', title: 'Not counted', created_at: ago(500) },
];

const seed = {
  records: [{ id: 'r1', type: 'decision', title: 'Use SQLite' }],
  notifications,
  chat_threads: [
    { id: 't-today', title: 'Planning today', updated_at: ago(0) },
    { id: 't-hostile', title: hostile, updated_at: ago(10 * day) },
    { id: 't-old', title: 'Ancient thread', updated_at: ago(31 * day) },
  ],
  chat_messages: [{ id: 'm1', thread_id: 't-today', role: 'user', content: 'Hello' }],
  settings: { user_name: 'ada' },
};

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

async function openMain() {
  const window = await openWindow(browser, harness, { label: 'main', size });
  await window.page.getByText('Your subconscious').waitFor();
  return window;
}

const rgb = (page, selector, property) =>
  page.locator(selector).first().evaluate((element, name) => getComputedStyle(element).getPropertyValue(name), property);

describe('main window', () => {
  test('the sidebar lists recent threads by date, the user and the version', async () => {
    const { page, context, problems } = await openMain();
    const sidebar = page.getByTestId('sidebar');
    await sidebar.getByText('Planning today').waitFor();
    assert.equal((await sidebar.boundingBox())?.width, 240);
    assert.ok(await sidebar.getByText('Today', { exact: true }).isVisible());
    assert.ok(await sidebar.getByText('Previous 30 Days').isVisible());
    assert.equal(await sidebar.getByText('Ancient thread').count(), 0);
    // Captured text stays text.
    assert.ok(await sidebar.getByText(hostile).isVisible());
    const longRow = await sidebar.getByText(hostile).boundingBox();
    assert.ok(longRow !== null && longRow.x + longRow.width <= 240, 'a long title is cut inside the sidebar');
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
    await sidebar.getByText('v0.1.8').waitFor();
    assert.ok(await sidebar.getByText('ada').isVisible());
    assert.ok(await sidebar.getByText('A', { exact: true }).isVisible());
    await screenshot(page, 'main-light');

    await sidebar.getByText('Planning today').click();
    await waitFor(async () => (await logged(harness, 'command', 'get_chat_messages')).length > 0, 'messages read');
    const [read] = await logged(harness, 'command', 'get_chat_messages');
    assert.deepEqual(read.args, { threadId: 't-today' });
    assert.equal(read.label, 'main');

    await page.getByRole('button', { name: 'Collapse' }).click();
    await waitFor(async () => (await sidebar.boundingBox())?.width === 64, 'collapsed sidebar');
    await screenshot(page, 'main-collapsed');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the sidebar says when the conversations could not be loaded, not "No conversations yet"', async () => {
    // Both the sidebar and the chat page read the threads as the window opens.
    await harness.fail('get_chat_threads', 'database is locked', 2);
    const { page, context } = await openMain();
    const sidebar = page.getByTestId('sidebar');
    const failure = sidebar.getByTestId('load-error');
    await failure.getByText('Your conversations could not be loaded.').waitFor();
    assert.equal(await sidebar.getByText('No conversations yet').count(), 0);
    await failure.getByRole('button', { name: 'Try again' }).click();
    await sidebar.getByText('Planning today').waitFor();
    assert.equal(await failure.count(), 0);
    await context.close();
  });

  test('the bell counts the newest unread to-dos, follow-ups and decisions; Done takes one away', async () => {
    const { page, context } = await openMain();
    const badge = page.getByTestId('notification-badge');
    await waitFor(async () => (await badge.textContent()) === '9+', 'the 9+ badge');
    const [counted] = await logged(harness, 'command', 'get_notifications');
    assert.deepEqual(counted.args, { status: 'unread', limit: 50 });

    await page.getByRole('button', { name: 'Notifications' }).click();
    const panel = page.getByTestId('notification-panel');
    await panel.getByText('Task 0', { exact: true }).waitFor();
    assert.equal(await panel.getByTestId('notification').count(), 11);
    assert.equal(await panel.getByText('Not counted').count(), 0);
    assert.equal(await panel.getByText('View memory →').count(), 11);
    const outside = await panel.evaluate((element) => {
      const edge = element.getBoundingClientRect().right;
      return [...element.querySelectorAll('[data-testid="notification"] p')].filter((line) => line.getBoundingClientRect().right > edge || line.scrollWidth > line.clientWidth).map((line) => line.textContent);
    });
    assert.deepEqual(outside, [], 'every title and body inside the panel');
    await screenshot(page, 'main-notifications');

    // A double click marks its entry once; each Done is waited for, so the
    // next click finds its entry gone.
    const entries = panel.getByTestId('notification');
    await harness.delay('mark_notification_done', 300);
    await panel.getByRole('button', { name: 'Done' }).first().dblclick();
    await waitFor(async () => (await entries.count()) === 10, '10 entries left');
    await panel.getByRole('button', { name: 'Done' }).first().click();
    await waitFor(async () => (await entries.count()) === 9, '9 entries left');
    await waitFor(async () => (await badge.textContent()) === '9', 'a badge of 9');
    // Done does not open the entry: the panel stays.
    assert.ok(await panel.isVisible());
    const done = await logged(harness, 'command', 'mark_notification_done');
    assert.deepEqual(
      done.map((entry) => entry.args),
      [{ id: 'todo-0' }, { id: 'todo-1' }],
    );
    await context.close();
  });

  test('the theme toggles, is saved with the whole configuration and survives a reload', async () => {
    const { page, context } = await openMain();
    await page.getByRole('button', { name: 'Toggle theme' }).click();
    await waitFor(() => page.evaluate(() => document.documentElement.classList.contains('dark')), 'dark class');
    await waitFor(async () => (await harness.invoke('get_config_value', { key: 'theme' })) === 'dark', 'saved theme');
    const [saved] = await logged(harness, 'command', 'save_config');
    assert.deepEqual(Object.keys(saved.args.config), ['ai_provider', 'groq_api_key', 'ollama_url', 'ollama_model', 'theme']);

    await page.reload();
    await page.getByText('Your subconscious').waitFor();
    await waitFor(() => page.evaluate(() => document.documentElement.classList.contains('dark')), 'dark after reload');
    assert.equal(await rgb(page, 'body', 'background-color'), 'rgb(3, 7, 17)');
    assert.equal(await rgb(page, '[data-testid=sidebar]', 'background-color'), 'rgb(8, 12, 22)');
    await page.getByTestId('sidebar').getByText('Planning today').waitFor();
    await screenshot(page, 'main-dark');

    await page.getByRole('button', { name: 'Toggle theme' }).click();
    await waitFor(async () => (await harness.invoke('get_config_value', { key: 'theme' })) === 'light', 'light again');
    assert.equal(await rgb(page, 'body', 'background-color'), 'rgb(255, 255, 255)');
    await context.close();
  });

  test('a failed theme save keeps the new theme on screen', async () => {
    const readsBefore = (await logged(harness, 'command', 'get_config')).length;
    const { page, context } = await openMain();
    await waitFor(async () => (await logged(harness, 'command', 'get_config')).length > readsBefore, 'the theme read');
    await harness.fail('get_config', 'Store is locked');
    await page.getByRole('button', { name: 'Toggle theme' }).click();
    await waitFor(() => page.evaluate(() => document.documentElement.classList.contains('dark')), 'dark class');
    assert.equal(await harness.invoke('get_config_value', { key: 'theme' }), 'light');
    await context.close();
  });

  test('Quick Save captures with Ctrl+Enter, says so and closes', async () => {
    const { page, context } = await openMain();
    assert.ok(await page.getByText('Ctrl+K').isVisible());
    await page.keyboard.press('Control+k');
    const textArea = page.getByPlaceholder('Capture a thought, decision, note, or anything...');
    await textArea.waitFor();
    await waitFor(() => textArea.evaluate((element) => element === document.activeElement), 'focus');
    await page.keyboard.press('Control+Shift+K');
    assert.ok(await textArea.isVisible(), 'Shift+Ctrl+K leaves the dialog alone');
    await textArea.fill('  Remember the milk  ');
    await screenshot(page, 'main-quick-save');
    await page.keyboard.press('Control+Enter');
    await page.getByText('Captured! AI will triage it.').waitFor();
    await textArea.waitFor({ state: 'detached' });
    const [captured] = await logged(harness, 'command', 'capture_text');
    assert.deepEqual(captured.args, { text: 'Remember the milk', source: 'quick_capture' });

    await harness.fail('capture_text', 'Disk full');
    await page.getByRole('button', { name: 'Quick Save' }).click();
    await textArea.fill('Try again');
    await page.getByRole('button', { name: 'Capture' }).click();
    await waitFor(async () => (await logged(harness, 'command', 'capture_text')).length === 2, 'second capture');
    assert.equal(await textArea.inputValue(), 'Try again', 'a failure keeps the dialog and its text');
    await page.getByRole('alert').getByText('Not saved: Disk full').waitFor();
    await screenshot(page, 'main-quick-save-failed');
    await page.getByRole('button', { name: 'Capture' }).click();
    await page.getByText('Captured! AI will triage it.').waitFor();
    await page.getByText('Captured! AI will triage it.').waitFor({ state: 'detached' });
    await page.keyboard.press('Control+k');
    await textArea.waitFor();
    assert.equal(await page.getByRole('alert').count(), 0, 'a new opening starts without the old failure');
    await page.keyboard.press('Escape');
    await textArea.waitFor({ state: 'detached' });
    await context.close();
  });

  test('events raise the banners and move the router; the page said it was ready first', async () => {
    // This window's own page_ready: the earlier tests' windows said theirs,
    // and an event sent before this page listens is not heard.
    const readyBefore = (await logged(harness, 'shell', 'page_ready')).length;
    const { page, context, problems } = await openMain();
    await waitFor(async () => (await logged(harness, 'shell', 'page_ready')).length > readyBefore, 'page_ready');

    await harness.emit('update_available', { version: '0.2.0', notes: 'Faster search' });
    const update = page.getByTestId('update-banner');
    await update.getByText('Velmarin 0.2.0 is available.').waitFor();
    assert.ok(await update.getByText('Faster search').isVisible());

    await harness.emit('screen_permission_needed', null);
    const permission = page.getByTestId('permission-banner');
    // What is true on Linux: nothing can be granted, the rest still saves.
    await permission.getByText('Screen reading is not available on this session').waitFor();
    assert.ok(await permission.getByText(/Everything else is still captured/).isVisible());
    await screenshot(page, 'main-banners');
    assert.deepEqual(
      await permission.getByRole('button').allTextContents(),
      ['', 'See setup instructions'],
      'no Grant Permission button',
    );
    await permission.getByRole('button', { name: 'See setup instructions' }).click();
    await page.getByRole('tab', { name: 'Permissions', selected: true }).waitFor();
    await page.getByText('How to have the screen read:').waitFor();

    await harness.fail('install_update', 'No update pending');
    await update.getByRole('button', { name: 'Install & Restart' }).click();
    await waitFor(() => problems.some((text) => text.startsWith('[Updater] Install failed:')), 'the logged failure');
    await update.getByRole('alert').getByText('The update could not be installed: No update pending').waitFor();
    await screenshot(page, 'main-update-failed');
    assert.ok(await update.isVisible());
    assert.equal((await logged(harness, 'shell', 'relaunch')).length, 0);
    await update.getByRole('button', { name: 'Close' }).click();
    await update.waitFor({ state: 'detached' });

    await harness.emit('auth-complete', { name: 'Grace' });
    await page.getByTestId('sidebar').getByText('Grace').waitFor();

    await harness.emit('navigate', { path: '/settings' });
    await waitFor(
      async () => (await page.getByRole('link', { name: 'Settings' }).getAttribute('class'))?.includes('bg-sidebar-accent'),
      'the settings link highlighted',
    );
    await context.close();
  });
});
