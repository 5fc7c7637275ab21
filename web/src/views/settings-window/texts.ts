// Every text the Settings window shows.
export const texts = {
  title: 'Settings',
  apiUrl: 'API URL',
  apiToken: 'API Token',
  tokenHint: 'Generate a token in your Velmarin dashboard under Settings.',
  save: 'Save',
  saved: 'Settings saved',
  failed: 'Failed to save',
  shortcutsHeading: 'KEYBOARD SHORTCUTS',
  shortcuts: [
    ['Open Velmarin', 'O'],
    ['Quick Capture', 'R'],
    ['Ask AI', 'A'],
    ['Save Selection', 'S'],
  ] as const,
};
