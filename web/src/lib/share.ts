// What the memory pages put into a share: the address check and the
// meeting notes text.
import type { Entity, MemoryRecord, ShareLinkFields } from './types';
import { meeting_lists, parse_json_strict, parse_meta, parse_tags, string_list, type RecordMeta } from './records';

// One or more characters other than white space and "@", one "@", then the
// same before and after a full stop.
const addressPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function is_valid_address(address: string): boolean {
  return addressPattern.test(address);
}

// Leaves out the empty ones, as the service expects.
function optionalText(key: 'summary' | 'content', value: string | null): Partial<ShareLinkFields> {
  return value === null || value === '' ? {} : { [key]: value };
}

// The detail page shares the record as it reads it.
export function detail_share_payload(record: MemoryRecord, entities: Entity[]): ShareLinkFields {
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
export function transcript_share_payload(record: MemoryRecord): ShareLinkFields {
  const meta = parse_json_strict(record.meta);
  const metaObject: RecordMeta = typeof meta === 'object' && meta !== null && !Array.isArray(meta) ? (meta as RecordMeta) : {};
  return {
    title: record.title,
    ...optionalText('summary', record.summary),
    ...optionalText('content', record.content),
    record_type: record.type === '' ? 'transcript' : record.type,
    tags: string_list(parse_json_strict(record.tags) ?? []),
    meta: record.meta === null || record.meta === '' ? {} : meeting_lists(metaObject),
    entities: [],
  };
}

export function meeting_notes_text(title: string, summary: string | null, meta: RecordMeta): string {
  const lists = meeting_lists(meta);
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
