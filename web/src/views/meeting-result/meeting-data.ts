// A finished meeting as its summary window reads it, and the texts it
// builds from it: the e-mail, the copied notes and the share request.
import type { ShareLinkFields } from '../../lib/types';
import { isObject, textField, textList, type WindowData } from '../../lib/window-data';

export interface MeetingEntity {
  kind: string;
  name: string;
}

export interface MeetingResult {
  title: string;
  summary: string;
  content: string;
  tags: string[];
  entities: MeetingEntity[];
  recordType: string;
  actionItems: string[];
  decisions: string[];
  keyPoints: string[];
}

function entitiesOf(data: WindowData): MeetingEntity[] {
  const value = data.entities;
  if (!Array.isArray(value)) return [];
  return value.flatMap((item: unknown) => {
    if (!isObject(item)) return [];
    const { kind, name } = item;
    return typeof kind === 'string' && typeof name === 'string' ? [{ kind, name }] : [];
  });
}

// Nothing without a title: the window then has no meeting to show.
export function readMeetingResult(data: WindowData): MeetingResult | undefined {
  const title = textField(data, 'title');
  if (title === undefined || title === '') return undefined;
  return {
    title,
    summary: textField(data, 'summary') ?? '',
    content: textField(data, 'content') ?? '',
    tags: textList(data, 'tags'),
    entities: entitiesOf(data),
    recordType: textField(data, 'record_type') ?? '',
    actionItems: textList(data, 'action_items'),
    decisions: textList(data, 'decisions'),
    keyPoints: textList(data, 'key_points'),
  };
}

export function participants(meeting: MeetingResult): string[] {
  return meeting.entities.filter((entity) => entity.kind === 'person').map((entity) => entity.name);
}

const topicKinds = new Set(['topic', 'project', 'org']);

export function topicEntities(meeting: MeetingResult): MeetingEntity[] {
  return meeting.entities.filter((entity) => topicKinds.has(entity.kind));
}

export function emailSubject(meeting: MeetingResult): string {
  return `Meeting Notes: ${meeting.title}`;
}

export function emailBody(meeting: MeetingResult, webDomain: string): string {
  let body = `Meeting: ${meeting.title}\n\n`;
  if (meeting.summary) body += `Summary:\n${meeting.summary}\n\n`;
  const lists: [string, string[]][] = [
    ['Action Items:', meeting.actionItems],
    ['Decisions:', meeting.decisions],
    ['Key Points:', meeting.keyPoints],
  ];
  for (const [heading, items] of lists) {
    if (items.length > 0) body += `${heading}\n${items.map((item) => `  • ${item}`).join('\n')}\n\n`;
  }
  const names = participants(meeting);
  if (names.length > 0) body += `Participants: ${names.join(', ')}\n\n`;
  return `${body}---\nCaptured by Velmarin — ${webDomain}`;
}

export function emailUrl(meeting: MeetingResult, webDomain: string): string {
  return `mailto:?subject=${encodeURIComponent(emailSubject(meeting))}&body=${encodeURIComponent(emailBody(meeting, webDomain))}`;
}

export function copyText(meeting: MeetingResult): string {
  let text = `Meeting: ${meeting.title}\n`;
  if (meeting.summary) text += `\n${meeting.summary}\n`;
  const lists: [string, string[]][] = [
    ['Action Items:', meeting.actionItems],
    ['Decisions:', meeting.decisions],
  ];
  for (const [heading, items] of lists) {
    if (items.length > 0) text += `\n${heading}\n${items.map((item) => `- ${item}`).join('\n')}\n`;
  }
  return `${text}\n— Shared from Velmarin`;
}

export function shareFields(meeting: MeetingResult): ShareLinkFields {
  return {
    title: meeting.title,
    ...(meeting.summary ? { summary: meeting.summary } : {}),
    ...(meeting.content ? { content: meeting.content } : {}),
    record_type: meeting.recordType || 'transcript',
    tags: meeting.tags,
    meta: { action_items: meeting.actionItems, decisions: meeting.decisions, key_points: meeting.keyPoints },
    entities: meeting.entities,
  };
}
