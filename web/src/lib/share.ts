// What the memory pages put into a share: the address check and the
// meeting notes text.
import type { Entity, MemoryRecord, ShareLinkFields } from './types';
import { meetingLists, parseJsonStrict, parse_meta, parse_tags, stringList, type RecordMeta } from './records';

// One or more characters other than white space and "@", one "@", then the
// same before and after a full stop.
const addressPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidAddress(address: string): boolean {
  return addressPattern.test(address);
}

// Leaves out the empty ones, as the service expects.
function optionalText(key: 'summary' | 'content', value: string | null): Partial<ShareLinkFields> {
  return value === null || value === '' ? {} : { [key]: value };
}

// The detail page shares the record as it reads it.
export function detailSharePayload(record: MemoryRecord, entities: Entity[]): ShareLinkFields {
  return {
    title: record.title,
    ...optionalText('summary', record.summary),
    ...optionalText('content', record.content),
    record_type: record.type,
    tags: parse_tags(record.tags),
    meta: parse_meta(record.meta),
    entities: entities.map(({ kind, name }) => ({ kind, name })),
  };
}

// The transcripts page reads the stored JSON strictly and throws when it
// does not parse, so a share never goes out with half the notes.
export function transcriptSharePayload(record: MemoryRecord): ShareLinkFields {
  const meta = parseJsonStrict(record.meta);
  const metaObject: RecordMeta = typeof meta === 'object' && meta !== null && !Array.isArray(meta) ? (meta as RecordMeta) : {};
  return {
    title: record.title,
    ...optionalText('summary', record.summary),
    ...optionalText('content', record.content),
    record_type: record.type === '' ? 'transcript' : record.type,
    tags: stringList(parseJsonStrict(record.tags) ?? []),
    meta: record.meta === null || record.meta === '' ? {} : meetingLists(metaObject),
    entities: [],
  };
}

export function meetingNotesText(title: string, summary: string | null, meta: RecordMeta): string {
  const lists = meetingLists(meta);
  const lines = [`Meeting: ${title}`];
  if (summary !== null && summary !== '') lines.push('', summary);
  const sections: [string, string[]][] = [
    ['Action Items:', lists.action_items],
    ['Decisions:', lists.decisions],
    ['Key Points:', lists.key_points],
  ];
  for (const [heading, items] of sections) {
    if (items.length > 0) lines.push('', heading, ...items.map((item) => `- ${item}`));
  }
  lines.push('', '— Shared from Velmarin');
  return lines.join('\n');
}
