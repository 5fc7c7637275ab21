// What every page reads from a memory record: the types, the tags and meta
// held as JSON text, and a record's age. Records come from any screen and
// any import, so nothing here trusts the shape of that JSON.

export interface RecordType {
  value: string;
  label: string;
}

export const RECORD_TYPES: readonly RecordType[] = [
  { value: 'decision', label: 'Decision' },
  { value: 'insight', label: 'Insight' },
  { value: 'meeting', label: 'Meeting' },
  { value: 'transcript', label: 'Transcript' },
  { value: 'idea', label: 'Idea' },
  { value: 'context', label: 'Context' },
  { value: 'tasklike', label: 'Task' },
  { value: 'note', label: 'Note' },
];

// The JSON in a text, or undefined when there is none or it does not parse.
function parseJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined || text === '') return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function isStringList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((element) => typeof element === 'string');
}

// A list only when the value is an array of strings: anything else (a
// number among the strings, a lone string, an object) counts as no list.
export function stringList(value: unknown): string[] {
  return isStringList(value) ? value : [];
}

export function parse_tags(text: string | null | undefined): string[] {
  return stringList(parseJson(text));
}

export type RecordMeta = Record<string, unknown>;

export function parse_meta(text: string | null | undefined): RecordMeta {
  const value = parseJson(text);
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as RecordMeta) : {};
}

export type MeetingLists = {
  action_items: string[];
  decisions: string[];
  key_points: string[];
};

export function meetingLists(meta: RecordMeta): MeetingLists {
  return {
    action_items: stringList(meta.action_items),
    decisions: stringList(meta.decisions),
    key_points: stringList(meta.key_points),
  };
}

// The same readings for a share, which must fail (not fall back to empty)
// when a stored text is not JSON: a link to a half-read note is worse than
// no link.
export function parseJsonStrict(text: string | null | undefined): unknown {
  if (text === null || text === undefined || text === '') return undefined;
  return JSON.parse(text) as unknown;
}

export type RelativeTimeVariant = 'weeks' | 'no-weeks' | 'short' | 'search' | 'days';

const minuteMs = 60_000;
const dayMs = 86_400_000;

// "Mar 5": month and day in US English, in local time.
export function formatMonthDay(date: Date): string {
  return date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

// "Mar 5, 2025", or no text for a timestamp that does not parse.
export function formatDate(timestamp: string): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime())
    ? ''
    : date.toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
}

function daysVariant(elapsedMs: number): string {
  const days = Math.floor(elapsedMs / dayMs);
  if (days < 1) return 'Today';
  if (days === 1) return '1 day ago';
  if (days < 7) return `${days} days ago`;
  if (days < 30) return `${Math.floor(days / 7)} weeks ago`;
  if (days < 365) return `${Math.floor(days / 30)} months ago`;
  return `${Math.floor(days / 365)} years ago`;
}

function countedVariant(variant: Exclude<RelativeTimeVariant, 'days'>, elapsedMs: number, date: Date): string {
  const minutes = Math.floor(elapsedMs / minuteMs);
  const hours = Math.floor(minutes / 60);
  const days = Math.floor(hours / 24);
  if (minutes < 1) return variant === 'search' ? 'just now' : 'Just now';
  if (minutes < 60) return `${minutes}m ago`;
  if (hours < 24) return `${hours}h ago`;
  if (days === 1 && (variant === 'weeks' || variant === 'no-weeks')) return 'Yesterday';
  if (days < 7) return `${days}d ago`;
  if (days < 30 && (variant === 'weeks' || variant === 'search')) return `${Math.floor(days / 7)}w ago`;
  if (variant === 'search') return `${Math.floor(days / 30)}mo ago`;
  return formatMonthDay(date);
}

// The age of an RFC 3339 timestamp as the page's variant writes it; no
// text when the timestamp does not parse.
export function format_relative_time(timestamp: string, variant: RelativeTimeVariant, now: number = Date.now()): string {
  const date = new Date(timestamp);
  if (Number.isNaN(date.getTime())) return '';
  const elapsedMs = now - date.getTime();
  return variant === 'days' ? daysVariant(elapsedMs) : countedVariant(variant, elapsedMs, date);
}

// "1 memory", "2 memories": the count and the word, singular only for one.
export function plural(count: number, singular: string, pluralWord: string = `${singular}s`): string {
  return count === 1 ? singular : pluralWord;
}

// The pages' text filter: the title or the summary contains the text,
// compared in lower case.
export function matchesTextFilter(record: { title: string; summary: string | null }, filter: string): boolean {
  const wanted = filter.toLowerCase();
  return record.title.toLowerCase().includes(wanted) || (record.summary ?? '').toLowerCase().includes(wanted);
}
