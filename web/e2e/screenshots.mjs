// Pictures of every page and small window at the main window's smallest
// usual size (800 x 600) and a large screen (1920 x 1080), in both themes,
// for people to look at. Run by hand after a build:
//   VELMARIN_UI_SERVER=build/tests/ui-server/velmarin-ui-server \
//   VELMARIN_FAKE_PROVIDER=build/tests/fakes/fake-provider/fake-provider \
//   VELMARIN_SCREENSHOT_DIR=build/web-screenshots/sizes node web/e2e/screenshots.mjs
import { launchBrowser, openWindow, screenshot } from './support/browser.mjs';
import { startHarness } from './support/harness.mjs';
import { ago, at, day, hour, memoriesSeed, minute } from './support/seed.mjs';

const base = memoriesSeed();
const seed = {
  ...base,
  records: [
    ...base.records,
    { id: 'ins', type: 'insight', title: 'Mornings are quieter', summary: 'Fewer meetings before ten', ...at(3 * day) },
    { id: 'task', type: 'tasklike', title: 'Write the release notes', tags: '["release"]', ...at(20 * minute) },
  ],
  project_records: [{ project_id: 'pa', record_id: 'dec' }],
  raw_items: [
    { id: 'raw1', content: 'Remember to renew the certificate', source_type: 'quick_capture', status: 'pending', created_at: ago(hour) },
    { id: 'raw2', content: 'Chose SQLite for the store', source_type: 'diru-zuridu', status: 'triaged', created_at: ago(2 * day) },
  ],
  notifications: [
    { id: 'n1', type: 'todo', title: 'Send the deck', body: 'From the weekly sync', object_type: 'record', object_id: 'tr', status: 'unread' },
    { id: 'n2', type: 'followup', title: 'Ask Ada about backups', status: 'unread' },
  ],
  chat_threads: [{ id: 'th1', title: 'Where do backups go?', updated_at: ago(minute) }],
  chat_messages: [
    { id: 'q1', thread_id: 'th1', role: 'user', content: 'Where do backups go?', created_at: ago(2 * minute) },
    { id: 'a1', thread_id: 'th1', role: 'assistant', content: 'Backups run nightly at 02:00.', created_at: ago(minute) },
  ],
  job_queue: [
    { id: 'j1', job_type: 'triage', payload: '{"raw_item_id":"raw1"}', status: 'pending', created_at: ago(hour) },
    { id: 'j2', job_type: 'embed', payload: '{"record_id":"dec"}', status: 'completed', created_at: ago(2 * day) },
  ],
};

const sizes = {
  small: { width: 800, height: 600 },
  large: { width: 1920, height: 1080 },
};

const pages = [
  ['chat', '/', 'How can I assist you today?'],
  ['dashboard', '/explore', 'Memory Types'],
  ['inbox', '/inbox', 'Raw captures waiting for AI triage'],
  ['memories', '/memories', 'Chose SQLite'],
  ['memory-detail', '/memories/tr', 'Weekly sync'],
  ['transcripts', '/transcripts', 'Weekly sync'],
  ['projects', '/projects', 'Alpha'],
  ['project-detail', '/projects/pa', 'Chose SQLite'],
  ['search', '/search', 'Chose SQLite'],
  ['board', '/board', 'Chose SQLite'],
  ['settings', '/settings', 'Settings'],
];

const meeting = encodeURIComponent(
  JSON.stringify({
    title: 'Weekly sync',
    summary: 'Planning the release',
    content: 'Line one',
    action_items: ['Send the deck'],
    decisions: ['Ship in May'],
    key_points: ['Budget is fixed'],
    entities: [{ kind: 'person', name: 'Ada Lovelace' }],
    tags: ['sync'],
  }),
);
const ambient = encodeURIComponent(
  JSON.stringify({ insight: 'You decided on SQLite last week.', sources: [{ id: 'dec', type: 'decision', title: 'Chose SQLite' }] }),
);

const smallWindows = [
  ['capture', { width: 520, height: 300 }, '', 'Quick Capture'],
  ['ask', { width: 600, height: 420 }, '', 'Ask Velmarin'],
  ['settings', { width: 480, height: 560 }, '', 'KEYBOARD SHORTCUTS'],
  ['ambient', { width: 380, height: 200 }, `&data=${ambient}`, 'VELMARIN'],
  ['meeting-indicator', { width: 200, height: 44 }, '', '00:00'],
  ['meeting-result', { width: 420, height: 640 }, `&data=${meeting}`, 'Meeting Recorded'],
];

const browser = await launchBrowser();
const harness = await startHarness({ seed });
try {
  for (const theme of ['light', 'dark']) {
    await harness.invoke('set_config_value', { key: 'theme', value: theme });
    for (const [sizeName, size] of Object.entries(sizes)) {
      const { page, context } = await openWindow(browser, harness, { label: 'main', size, theme });
      await page.getByText('Your subconscious').waitFor();
      for (const [name, path, ready] of pages) {
        await harness.emit('navigate', { path });
        await page.getByText(ready).first().waitFor();
        await page.waitForTimeout(400);
        await screenshot(page, `${name}-${sizeName}-${theme}`);
      }
      await context.close();
    }
    for (const [label, size, query, ready] of smallWindows) {
      const { page, context } = await openWindow(browser, harness, { label, size, query, theme });
      await page.getByText(ready).first().waitFor();
      await screenshot(page, `window-${label}-${theme}`);
      await context.close();
    }
  }
} finally {
  await browser.close();
  await harness.stop();
}
