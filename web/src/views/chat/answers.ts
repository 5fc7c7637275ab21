// Reading an answer: whether it found nothing, which of the memories it was
// given it actually speaks of, and what to ask next.
import { codePointLength } from '../../lib/cut';
import type { AskAiSource } from '../../lib/types';
import { followUps, MISSING_ANSWER_PHRASES, TITLE_STOP_WORDS } from './texts';

const stopWords = new Set(TITLE_STOP_WORDS);

export function isMissingAnswer(text: string): boolean {
  const lower = text.toLowerCase();
  return MISSING_ANSWER_PHRASES.some((phrase) => lower.includes(phrase));
}

function titleWords(title: string): string[] {
  return title
    .toLowerCase()
    .split(/\s+/)
    .filter((word) => codePointLength(word) > 3 && !stopWords.has(word));
}

// The back end hands over every memory it found; only those whose title
// the answer echoes are worth showing as sources.
export function filterCitedSources(sources: readonly AskAiSource[], answer: string): AskAiSource[] {
  const lower = answer.toLowerCase();
  return sources.filter((source) => {
    const words = titleWords(source.title);
    if (words.length === 0) return false;
    const hits = words.filter((word) => lower.includes(word)).length;
    return hits >= Math.max(1, Math.ceil(words.length * 0.4));
  });
}

const topicQuestions: readonly { word: readonly string[]; not: string; question: string }[] = [
  { word: ['decision'], not: 'no decision', question: followUps.decision },
  { word: ['task', 'action item'], not: 'no task', question: followUps.task },
  { word: ['meeting'], not: 'no meeting', question: followUps.meeting },
  { word: ['project'], not: 'no project', question: followUps.project },
  { word: ['idea'], not: 'no idea', question: followUps.idea },
];

export function suggestFollowUps(answer: string, cited: readonly AskAiSource[]): string[] {
  const questions: string[] = [];
  const [first] = cited;
  if (cited.length >= 2) questions.push(followUps.relateSeveral);
  else if (first !== undefined) {
    questions.push(codePointLength(first.title) <= 35 ? followUps.relateOne(first.title) : followUps.relateLong);
  }
  const lower = answer.toLowerCase();
  const topic = topicQuestions.find(({ word, not }) => word.some((w) => lower.includes(w)) && !lower.includes(not));
  if (topic !== undefined) questions.push(topic.question);
  for (const filler of followUps.fillers) {
    if (questions.length >= 3) break;
    if (!questions.includes(filler)) questions.push(filler);
  }
  return questions;
}

function isSource(value: unknown): value is AskAiSource {
  if (typeof value !== 'object' || value === null) return false;
  const { record_id: id, title } = value as Record<string, unknown>;
  return typeof id === 'string' && typeof title === 'string';
}

// The sources a stored answer cites, from its metadata {"sources": [...]};
// metadata that does not parse gives none.
export function citedSourcesOfStored(content: string, metadata: string | null): AskAiSource[] {
  if (metadata === null || isMissingAnswer(content)) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(metadata);
  } catch {
    return [];
  }
  if (typeof parsed !== 'object' || parsed === null) return [];
  const sources = (parsed as { sources?: unknown }).sources;
  if (!Array.isArray(sources) || sources.length === 0) return [];
  return filterCitedSources(sources.filter(isSource), content);
}
