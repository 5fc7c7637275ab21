// A store in everyday use, where every page has something to show, and the
// small windows with the data their windows carry: what the page pictures
// and the contrast test look at.
import { ago, at, day, hour, memoriesSeed, minute } from './seed.mjs';

export function everydaySeed() {
  const base = memoriesSeed();
  return {
    ...base,
    records: [
      ...base.records,
      { id: 'ins', type: 'insight', title: 'Mornings are quieter', summary: 'Fewer meetings before ten', tags: '["focus"]', ...at(3 * day) },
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
      { id: 'a1', thread_id: 'th1', role: 'assistant', content: 'Backups run nightly at `02:00`, see **the runbook**.', created_at: ago(minute) },
    ],
    job_queue: [
      { id: 'j1', job_type: 'triage', payload: '{"raw_item_id":"raw1"}', status: 'pending', created_at: ago(hour) },
      { id: 'j2', job_type: 'embed', payload: '{"record_id":"dec"}', status: 'completed', created_at: ago(2 * day) },
    ],
  };
}

/** [name, path, text shown once ready] of every page of the main window. */
export const everydayPages = [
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
  ['settings', '/settings', 'Your Profile'],
];

const windowData = (data) => `&data=${encodeURIComponent(JSON.stringify(data))}`;

const meeting = {
  title: 'Weekly sync',
  summary: 'Planning the release',
  content: 'Line one',
  action_items: ['Send the deck'],
  decisions: ['Ship in May'],
  key_points: ['Budget is fixed'],
  entities: [{ kind: 'person', name: 'Ada Lovelace' }],
  tags: ['sync'],
};

/**
 * [label, size, query, text shown once ready] of each small window; the
 * ambient popup cites `sources` (type names).
 */
export function smallWindows(sources = ['decision']) {
  const ambient = {
    insight: 'You decided on SQLite last week.',
    sources: sources.map((type) => ({ id: type, type, title: `A ${type}` })),
  };
  return [
    ['capture', { width: 520, height: 300 }, '', 'Quick Capture'],
    ['ask', { width: 600, height: 420 }, '', 'Ask Velmarin'],
    ['settings', { width: 480, height: 560 }, '', 'KEYBOARD SHORTCUTS'],
    ['ambient', { width: 380, height: 200 }, windowData(ambient), 'VELMARIN'],
    ['meeting-indicator', { width: 200, height: 44 }, '', '00:00'],
    ['meeting-result', { width: 420, height: 640 }, windowData(meeting), 'Meeting Recorded'],
  ];
}
