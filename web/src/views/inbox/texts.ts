// Every text the inbox shows.
import { pageShortcut } from '../../lib/platform';

export const texts = {
  inbox: 'Inbox',
  subtitle: 'Raw captures waiting for AI triage',
  triageAll: (n: number) => `Triage All (${n})`,
  triaging: 'Triaging...',
  tabs: { all: 'All', pending: 'New', triaged: 'Triaged' },
  noItems: 'No items',
  loadFailed: 'Your inbox could not be loaded.',
  hint: () => `Use Quick Capture (${pageShortcut('K')}) to add items to your inbox.`,
  via: (source: string) => `via ${source}`,
  triage: 'Triage',
  ignore: 'Ignore',
  restore: 'Restore',
} as const;
