// Seeded data for the pages' tests: timestamps relative to when the test
// file started, and the records the memories and sharing tests share.
import { hostile } from './pages.mjs';

export const minute = 60 * 1000;
export const hour = 60 * minute;
export const day = 24 * hour;

const now = Date.now();

export const ago = (ms) => new Date(now - ms).toISOString();
/** Made and last changed `ms` ago. */
export const at = (ms) => ({ created_at: ago(ms), updated_at: ago(ms) });

const meetingMeta = JSON.stringify({ action_items: ['Send the deck'], decisions: ['Ship in May'], key_points: ['Budget is fixed', hostile] });

/**
 * A decision, notes, an idea, a hostile note, a meeting transcript with a
 * participant and one whose meta does not parse, a link and two projects.
 * `entities` come after Ada Lovelace, who took part in the meeting.
 */
export function memoriesSeed(entities = []) {
  const all = [{ id: 'e1', kind: 'person', name: 'Ada Lovelace', normalized: 'ada lovelace', mention_count: 3 }, ...entities];
  return {
    records: [
      { id: 'dec', type: 'decision', title: 'Chose SQLite', summary: 'One file, no server', confidence: 0.9, tags: '["storage","db","local","fast"]', created_by: 'user', ...at(1 * hour) },
      { id: 'note', type: 'note', title: 'Backups run nightly', summary: 'At 02:00', confidence: null, ...at(2 * hour) },
      { id: 'scratch', type: 'idea', title: 'Scratch idea', ...at(6 * hour) },
      { id: 'bad', type: 'note', title: hostile, summary: hostile, tags: JSON.stringify([hostile]), meta: JSON.stringify({ key_points: hostile }), ...at(3 * hour) },
      { id: 'tr', type: 'transcript', title: 'Weekly sync', summary: 'Planning the release', content: 'Line one\n\nLine three', tags: '["sync"]', meta: meetingMeta, ...at(4 * hour) },
      { id: 'tr-broken', type: 'transcript', title: 'Garbled recording', meta: '{not json', ...at(5 * hour) },
    ],
    entities: all,
    record_entities: all.map((entity) => ({ record_id: 'tr', entity_id: entity.id })),
    record_links: [{ from_record_id: 'dec', to_record_id: 'note', kind: 'depends_on', explanation: 'Backups need the file' }],
    projects: [
      { id: 'pa', name: 'Alpha', color: '#ec4899' },
      { id: 'pb', name: 'Beta', color: '#22c55e' },
    ],
  };
}
