// Contrast as drawn: every page and window in both themes, with its dialogs,
// panels and tooltips open, each shown text measured against what lies
// behind it (gradients at their lightest point). Text needs 4.5 : 1, large
// text 3 : 1.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openWindow } from './support/browser.mjs';
import { contrastFaults } from './support/contrast.mjs';
import { go } from './support/pages.mjs';
import { everydayPages, everydaySeed, smallWindows } from './support/everyday.mjs';
import { ago, at, day } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

// Every record type and raw-item status, a failed job and three unread
// notifications besides.
const everyday = everydaySeed();
const seed = {
  ...everyday,
  records: [...everyday.records, { id: 'meet', type: 'meeting', title: 'Design review', tags: '["design"]', ...at(2 * day) }, { id: 'ctx', type: 'context', title: 'Reading the design notes', ...at(4 * day) }],
  raw_items: [...everyday.raw_items, { id: 'raw3', content: 'A stray copy', source_type: 'clipboard', status: 'ignored', created_at: ago(3 * day) }],
  notifications: [...everyday.notifications, { id: 'n3', type: 'decision', title: 'Chose SQLite', status: 'unread' }],
  job_queue: [...everyday.job_queue, { id: 'j3', job_type: 'link', payload: '{"record_id":"dec"}', status: 'failed', last_error: 'Provider timed out', created_at: ago(day) }],
};

// Texts whose colours are given rather than chosen by the page.
const exceptions = [
  { selector: '[data-testid="project-square"]', why: "a project's initial on the colour its user chose for it" },
  { selector: '[data-testid="type-tile"].opacity-40', why: 'a type tile with no records is drawn at 40 % opacity' },
];

const size = { width: 1200, height: 800 };

// Each page, then each state that shows more: [name, path, text shown once
// ready, what to open before measuring].
const pages = [
  ...everydayPages,
  ['chat thread', '/', 'How can I assist you today?', async (page) => {
    await page.getByTestId('sidebar').getByText('Where do backups go?').click();
    await page.getByText('the runbook').waitFor();
  }],
  ['dashboard activity tooltip', '/explore', 'Memory Types', async (page) => {
    await page.getByRole('application', { name: 'Activity — Last 14 Days' }).focus();
    await page.getByTestId('chart-tooltip').waitFor();
  }],
  ['dashboard type tooltips', '/explore', 'Memory Types', async (page) => {
    await page.getByRole('application', { name: 'Memory Types' }).focus();
    await page.getByTestId('chart-tooltip').waitFor();
  }],
  ['memories, new memory', '/memories', 'Chose SQLite', async (page) => {
    await page.getByRole('button', { name: 'New Memory' }).click();
    await page.getByRole('button', { name: 'No project' }).click();
    await page.getByRole('option', { name: 'Alpha' }).waitFor();
  }],
  ['memory detail editing', '/memories/dec', 'Chose SQLite', async (page) => {
    await page.getByRole('button', { name: 'Edit' }).click();
    await page.getByPlaceholder('Summary...').fill('');
  }],
  ['memories as a list', '/memories', 'Chose SQLite', async (page) => {
    await page.getByRole('button', { name: 'List view' }).click();
    await page.getByTestId('memory-row').first().waitFor();
  }],
  ...['Preferences', 'Permissions', 'Chat', 'Agent Logs', 'About'].map((tab) => [
    `settings ${tab}`,
    '/settings',
    'Agent Logs',
    async (page) => {
      await page.getByRole('tab', { name: tab }).click();
      await page.getByRole('tab', { name: tab, selected: true }).waitFor();
      // Each tab's own load: the permissions' check, the jobs.
      await page.getByText(/Checking permissions|Loading/).waitFor({ state: 'detached' });
      await page.locator('button:disabled', { hasText: 'Re-check Permissions' }).waitFor({ state: 'detached' });
    },
  ]),
  ['notifications', '/memories', 'Chose SQLite', async (page) => {
    await page.getByRole('button', { name: 'Notifications' }).click();
    await page.getByText('Ask Ada about backups').waitFor();
  }],
  ['quick save', '/memories', 'Chose SQLite', async (page) => {
    await page.getByRole('button', { name: /Quick Save/ }).click();
    await page.getByRole('dialog').waitFor();
  }],
];

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

for (const theme of ['light', 'dark']) {
  describe(`the ${theme} theme`, () => {
    test('every text on every page reads at 4.5 : 1, large text at 3 : 1', async () => {
      await harness.invoke('set_config_value', { key: 'theme', value: theme });
      // The sidebar and the top bar are on every page: each fault once, where first seen.
      const faults = new Map();
      const { page, context } = await openWindow(browser, harness, { label: 'main', size, theme, reducedMotion: 'reduce' });
      await page.getByText('Your subconscious').waitFor();
      for (const [name, path, ready, open] of pages) {
        await go(harness, page, path);
        await page.getByText(ready).first().waitFor();
        await page.keyboard.press('Escape');
        if (open !== undefined) await open(page);
        for (const fault of await contrastFaults(page, exceptions)) if (!faults.has(fault)) faults.set(fault, `${name}: ${fault}`);
        await page.keyboard.press('Escape');
      }
      await context.close();
      assert.deepEqual([...faults.values()], []);
    });

    test('every text in every small window reads at 4.5 : 1, large text at 3 : 1', async () => {
      await harness.invoke('set_config_value', { key: 'theme', value: theme });
      const faults = [];
      // Chips of every type in the ambient popup.
      const types = ['decision', 'insight', 'meeting', 'transcript', 'idea', 'context', 'tasklike', 'note', 'other'];
      for (const [label, windowSize, query, ready] of smallWindows(types)) {
        const { page, context } = await openWindow(browser, harness, { label, size: windowSize, query, theme, reducedMotion: 'reduce' });
        await page.getByText(ready).first().waitFor();
        faults.push(...(await contrastFaults(page, exceptions)).map((fault) => `window ${label}: ${fault}`));
        await context.close();
      }
      assert.deepEqual(faults, []);
    });
  });
}
