import { describe, expect, it } from 'vitest';
import { rememberQuestion } from './SaveMemoryOffer';
import { citedSourcesOfStored, filterCitedSources, isMissingAnswer, suggestFollowUps } from './answers';

const source = (title: string, id = title) => ({ record_id: id, title });

describe('isMissingAnswer', () => {
  it.each([
    ["I don't have any notes on that.", true],
    ['Sorry, I Could Not Find Any record of it.', true],
    ['There are NO RELEVANT MEMORIES here.', true],
    ['You decided to use SQLite.', false],
    ['', false],
  ])('%j → %s', (text, missing) => expect(isMissingAnswer(text)).toBe(missing));
});

describe('filterCitedSources', () => {
  it.each([
    // budget, planning, meeting: two of three needed
    ['Q3 budget planning meeting', 'The budget meeting went well.', true],
    ['Q3 budget planning meeting', 'The budget was fine.', false],
    // short and stop words only: never shown
    ['The way we were', 'the way we were with them', false],
    ['Use SQLite', 'We will use sqlite for storage.', true],
    // a word counts as a substring of the answer
    ['Deploy', 'Deployment happened.', true],
    ['Roadmap   review', 'the ROADMAP', true],
    ['', 'anything', false],
  ])('%j against %j → %s', (title, answer, kept) => {
    expect(filterCitedSources([source(title)], answer)).toEqual(kept ? [source(title)] : []);
  });

  it('keeps the order of the sources it keeps', () => {
    const sources = [source('Alpha launch', 'a'), source('Nothing matching', 'b'), source('Bravo launch', 'c')];
    expect(filterCitedSources(sources, 'alpha and bravo launch').map((s) => s.record_id)).toEqual(['a', 'c']);
  });
});

describe('suggestFollowUps', () => {
  const long = 'A title that is certainly longer than 35 characters';
  it.each([
    [
      'two sources and a decision',
      'The decision was made.',
      [source('a'), source('b')],
      ['How do these relate to each other?', 'What led to this decision?', 'Show me a timeline of this'],
    ],
    [
      'one short source',
      'Nothing of note.',
      [source('Use SQLite')],
      ['What else relates to "Use SQLite"?', 'Show me a timeline of this', 'What else do you know about this topic?'],
    ],
    [
      'one long source and a task',
      'One action item is open.',
      [source(long)],
      ['What else is related to this?', "What's the priority here?", 'Show me a timeline of this'],
    ],
    [
      '"no decision" passes on to the next topic',
      'There was no decision in the meeting.',
      [],
      ['What came out of this meeting?', 'Show me a timeline of this', 'What else do you know about this topic?'],
    ],
    [
      '"no idea" gives no topic question',
      'I have no idea.',
      [],
      ['Show me a timeline of this', 'What else do you know about this topic?', 'Summarize everything related'],
    ],
    [
      'a project',
      'The project is late.',
      [],
      ["What's the current status?", 'Show me a timeline of this', 'What else do you know about this topic?'],
    ],
  ])('%s', (_, answer, cited, questions) => expect(suggestFollowUps(answer, cited)).toEqual(questions));

  it('counts a title of exactly 35 characters as short', () => {
    const title = 'x'.repeat(35);
    expect(suggestFollowUps('', [source(title)])[0]).toBe(`What else relates to "${title}"?`);
    expect(suggestFollowUps('', [source(`${title}y`)])[0]).toBe('What else is related to this?');
  });
});

describe('citedSourcesOfStored', () => {
  const sources = JSON.stringify({ sources: [source('Use SQLite', 'r1'), source('Other thing', 'r2')] });
  it.each([
    ['cited ones of the stored sources', 'We use sqlite.', sources, [source('Use SQLite', 'r1')]],
    ['no metadata', 'We use sqlite.', null, []],
    ['metadata that does not parse', 'We use sqlite.', '{not json', []],
    ['sources that are no list', 'We use sqlite.', '{"sources": "x"}', []],
    ['elements of the wrong shape', 'We use sqlite.', '{"sources": [{"record_id": 1, "title": "Use SQLite"}]}', []],
    ['a missing answer', "I don't have any sqlite notes.", sources, []],
  ])('%s', (_, content, metadata, expected) => expect(citedSourcesOfStored(content, metadata)).toEqual(expected));
});

describe('rememberQuestion', () => {
  it.each([
    ['', 'What would you like to remember?'],
    ['q'.repeat(40), `What would you like to remember about "${'q'.repeat(40)}"?`],
    ['q'.repeat(41), `What would you like to remember about "${'q'.repeat(37)}..."?`],
    ['😀'.repeat(41), `What would you like to remember about "${'😀'.repeat(37)}..."?`],
  ])('%j', (query, question) => expect(rememberQuestion(query)).toBe(question));
});
