// Every text the Ask window shows.
export const texts = {
  title: 'Ask Velmarin',
  searchTab: 'Search',
  askTab: 'Ask AI',
  searchPlaceholder: 'Search memories...',
  askPlaceholder: 'Ask about your memories...',
  searchLabel: 'Search memories',
  askLabel: 'Question for the assistant',
  searching: 'Searching...',
  thinking: 'Thinking...',
  noResults: 'No memories found. Try a different query.',
  answerHeading: 'AI Answer',
  failed: 'Failed to get a response. Check your connection and token.',
  footer: (mode: 'search' | 'ask') => `Esc to close · Enter to ${mode}`,
};

// Badge colours of the result types; any other type is gray.
// (A map, so that a type such as "constructor" finds nothing.)
const typeBadges = new Map([
  ['decision', 'bg-amber-100 text-amber-700'],
  ['meeting', 'bg-blue-100 text-blue-700'],
  ['idea', 'bg-purple-100 text-purple-700'],
  ['insight', 'bg-emerald-100 text-emerald-700'],
  ['context', 'bg-gray-100 text-gray-700'],
  ['tasklike', 'bg-rose-100 text-rose-700'],
  ['note', 'bg-indigo-100 text-indigo-700'],
]);

export function typeBadge(type: string): string {
  return typeBadges.get(type) ?? 'bg-gray-100 text-gray-700';
}
