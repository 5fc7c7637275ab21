// Every text the search page shows.
export const texts = {
  placeholder: 'Search your memories...',
  label: 'Search memories',
  clear: 'Clear search',
  failed: 'Search failed: ',
  resultsHeader: (n: number, query: string) => `${n} result${n === 1 ? '' : 's'} for "${query}"`,
  recent: 'Recent memories',
  noResults: (query: string) => `No results for "${query}"`,
  tryDifferent: 'Try different keywords or check spelling',
  startTyping: 'Start typing to search your memories',
  moreTags: (n: number) => `+${n}`,
  logFailed: '[search] Failed:',
} as const;
