// The pages' own rules: plurals, chip order, labels and greetings.
import { describe, expect, it } from 'vitest';
import { greetingForHour, localMidnight, tooltipTitle, weekdayLabel } from './dashboard/activity';
import { dashboardType, sliceColor } from './dashboard/dashboard-styles';
import { texts as dashboardTexts } from './dashboard/texts';
import { statusLabel } from './inbox/InboxPage';
import { texts as memoryTexts } from './memories/texts';
import { linkKindLabel, linkKindStyle } from './memories/link-kinds';
import { newMemoryTitle } from './memories/NewMemoryDialog';
import { typeCountsInOrder } from './projects/ProjectDetailPage';
import { texts as projectTexts } from './projects/texts';
import { texts as searchTexts } from './search/texts';
import { searchTypeStyle } from './search/search-styles';
import { texts as transcriptTexts } from './transcripts/texts';

describe('plurals', () => {
  it.each([
    [memoryTexts.count(0), '0 memories'],
    [memoryTexts.count(1), '1 memory'],
    [memoryTexts.count(2), '2 memories'],
    [transcriptTexts.count(1), '1 transcript recorded'],
    [transcriptTexts.count(3), '3 transcripts recorded'],
    [transcriptTexts.actions(1), '1 action'],
    [transcriptTexts.decisions(2), '2 decisions'],
    [transcriptTexts.keyPoints(1), '1 key point'],
    [transcriptTexts.keyPoints(0), '0 key points'],
    [projectTexts.cardCount(1), '1 Memory'],
    [projectTexts.cardCount(0), '0 Memories'],
    [projectTexts.detailCount(1), '1 memory'],
    [searchTexts.resultsHeader(1, 'sql'), '1 result for "sql"'],
    [searchTexts.resultsHeader(2, 'sql'), '2 results for "sql"'],
    [dashboardTexts.capturedRecently(3), '3 memories captured in the last 24 hours.'],
  ])('%s', (got, expected) => {
    expect(got).toBe(expected);
  });
});

describe('type chips on the project page', () => {
  it('follow the order in which types first occur', () => {
    const records = ['note', 'decision', 'note', 'mystery', 'decision', 'note'].map((type) => ({ type }));
    expect(typeCountsInOrder(records)).toEqual([
      { type: 'note', count: 3 },
      { type: 'decision', count: 2 },
      { type: 'mystery', count: 1 },
    ]);
  });
});

describe('labels', () => {
  it.each([
    ['depends_on', 'depends on'],
    ['follow_up', 'follow up'],
    ['a_b_c', 'a b c'],
  ])('link kind %s', (kind, label) => {
    expect(linkKindLabel(kind)).toBe(label);
  });

  it('grey for other link kinds', () => {
    expect(linkKindStyle('depends_on')).toContain('amber');
    expect(linkKindStyle('toString')).toBe('bg-muted text-muted-foreground');
  });

  it.each([
    ['pending', 'Pending'],
    ['merged', 'Merged'],
    ['', ''],
  ])('status %s', (status, label) => {
    expect(statusLabel(status)).toBe(label);
  });

  it('unknown types keep their raw value on the dashboard and the note row in search', () => {
    expect(dashboardType('mystery').label).toBe('mystery');
    expect(dashboardType('tasklike').label).toBe('Tasks');
    expect(searchTypeStyle('mystery')).toBe(searchTypeStyle('note'));
    expect(searchTypeStyle('constructor')).toBe(searchTypeStyle('note'));
  });

  it('slice colours repeat after eight', () => {
    expect([0, 7, 8, 9].map(sliceColor)).toEqual(['#8b5cf6', '#ec4899', '#8b5cf6', '#10b981']);
  });

  const eighty = 'a'.repeat(80);
  it.each([
    ['80 characters unchanged', eighty, eighty],
    ['81 characters cut to 77 and "..."', 'a'.repeat(81), `${'a'.repeat(77)}...`],
    ['an emoji at the cut is dropped whole', `${'a'.repeat(76)}😀😀bbbb`, `${'a'.repeat(76)}😀...`],
    ['emoji count as one each', '😀'.repeat(80), '😀'.repeat(80)],
    ['81 emoji', '😀'.repeat(81), `${'😀'.repeat(77)}...`],
  ])('the new memory title: %s', (_name, text, expected) => {
    expect(newMemoryTitle(text)).toBe(expected);
  });
});

describe('dashboard dates and greeting', () => {
  it('reads an activity date as local midnight', () => {
    const date = localMidnight('2025-03-05');
    expect([date?.getFullYear(), date?.getMonth(), date?.getDate(), date?.getHours()]).toEqual([2025, 2, 5, 0]);
    expect(localMidnight('2025-3-5')).toBeNull();
  });

  it('labels by weekday in every time zone', () => {
    // 2025-03-05 is a Wednesday wherever the page runs.
    expect(weekdayLabel('2025-03-05')).toBe('Wed');
    expect(tooltipTitle('2025-03-05')).toBe('Wednesday, Mar 5');
  });

  it.each([
    [0, 'morning'],
    [11, 'morning'],
    [12, 'afternoon'],
    [16, 'afternoon'],
    [17, 'evening'],
    [23, 'evening'],
  ])('hour %i is %s', (hour, part) => {
    expect(greetingForHour(hour)).toBe(part);
  });
});
