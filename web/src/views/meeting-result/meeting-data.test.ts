// The meeting window's data and the texts it builds, byte for byte.
import { describe, expect, it } from 'vitest';
import { readWindowData } from '../../lib/window-data';
import { copyText, emailBody, emailUrl, readMeetingResult, shareFields, type MeetingResult } from './meeting-data';

const full: MeetingResult = {
  title: 'Roadmap <b>sync</b>',
  summary: 'Revenue grew 20% & more',
  content: 'Line one\nLine two',
  tags: ['q3'],
  entities: [
    { kind: 'person', name: 'Ana' },
    { kind: 'org', name: 'Acme' },
    { kind: 'person', name: 'Bo' },
  ],
  recordType: '',
  actionItems: ['Send deck', 'Book room'],
  decisions: ['Ship in May'],
  keyPoints: ['Hiring paused'],
};

const bare: MeetingResult = { ...full, summary: '', content: '', entities: [], actionItems: [], decisions: [], keyPoints: [] };

describe('window data', () => {
  it.each([
    ['missing parameter', '', {}],
    ['percent sign decoded once', `?data=${encodeURIComponent('{"insight":"grew 20%"}')}`, { insight: 'grew 20%' }],
    ['plus sign as written in JSON', `?data=${encodeURIComponent('{"a":"1+1"}')}`, { a: '1+1' }],
    ['not JSON', '?data=%7Bnope', {}],
    ['JSON that is no object', '?data=%5B1%2C2%5D', {}],
    ['null', '?data=null', {}],
  ])('%s', (_name, search, expected) => {
    expect(readWindowData(search)).toEqual(expected);
  });
});

describe('reading a meeting', () => {
  it.each([
    ['no title', {}, undefined],
    ['empty title', { title: '' }, undefined],
    ['title of another type', { title: 5 }, undefined],
  ])('%s shows no meeting', (_name, data, expected) => {
    expect(readMeetingResult(data)).toEqual(expected);
  });

  it('keeps only fields of the right type', () => {
    expect(
      readMeetingResult({
        title: 'T',
        summary: 3,
        tags: ['a', 1, null, 'b'],
        entities: [{ kind: 'person', name: 'Ana' }, { kind: 'person' }, 'x', null, { kind: 1, name: 'n' }],
        action_items: 'not a list',
        decisions: [true, 'D'],
        key_points: null,
        record_type: ['x'],
      }),
    ).toEqual({
      title: 'T',
      summary: '',
      content: '',
      tags: ['a', 'b'],
      entities: [{ kind: 'person', name: 'Ana' }],
      recordType: '',
      actionItems: [],
      decisions: ['D'],
      keyPoints: [],
    });
  });
});

describe('e-mail', () => {
  it.each([
    [
      'every part',
      full,
      'Meeting: Roadmap <b>sync</b>\n\nSummary:\nRevenue grew 20% & more\n\nAction Items:\n  • Send deck\n  • Book room\n\n' +
        'Decisions:\n  • Ship in May\n\nKey Points:\n  • Hiring paused\n\nParticipants: Ana, Bo\n\n---\nCaptured by Velmarin — velm.invalid',
    ],
    ['title only', bare, 'Meeting: Roadmap <b>sync</b>\n\n---\nCaptured by Velmarin — velm.invalid'],
  ])('%s', (_name, meeting, expected) => {
    expect(emailBody(meeting, 'velm.invalid')).toBe(expected);
  });

  it('encodes subject and body as URI components', () => {
    const url = emailUrl(bare, 'velm.invalid');
    expect(url).toBe(
      `mailto:?subject=${encodeURIComponent('Meeting Notes: Roadmap <b>sync</b>')}&body=${encodeURIComponent(emailBody(bare, 'velm.invalid'))}`,
    );
    expect(url).toContain('Meeting%20Notes%3A%20Roadmap%20%3Cb%3Esync%3C%2Fb%3E');
  });
});

describe('copied notes', () => {
  it.each([
    [
      'summary, action items and decisions; key points and participants left out',
      full,
      'Meeting: Roadmap <b>sync</b>\n\nRevenue grew 20% & more\n\nAction Items:\n- Send deck\n- Book room\n\nDecisions:\n- Ship in May\n\n— Shared from Velmarin',
    ],
    ['title only', bare, 'Meeting: Roadmap <b>sync</b>\n\n— Shared from Velmarin'],
  ])('%s', (_name, meeting, expected) => {
    expect(copyText(meeting)).toBe(expected);
  });
});

describe('share request', () => {
  it.each([
    [
      'full meeting, type defaulted',
      full,
      {
        title: full.title,
        summary: full.summary,
        content: full.content,
        record_type: 'transcript',
        tags: ['q3'],
        meta: { action_items: full.actionItems, decisions: full.decisions, key_points: full.keyPoints },
        entities: full.entities,
      },
    ],
    [
      'empty summary and content left out, own type kept',
      { ...bare, recordType: 'meeting' },
      {
        title: bare.title,
        record_type: 'meeting',
        tags: ['q3'],
        meta: { action_items: [], decisions: [], key_points: [] },
        entities: [],
      },
    ],
  ])('%s', (_name, meeting, expected) => {
    expect(shareFields(meeting)).toEqual(expected);
  });
});
