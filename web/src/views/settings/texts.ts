// Every text the settings page shows.
import { WEB_DOMAIN } from '../../lib/constants';

export const tabs = [
  { value: 'profile', label: 'Profile', icon: 'user' },
  { value: 'preferences', label: 'Preferences', icon: 'settings' },
  { value: 'permissions', label: 'Permissions', icon: 'shield' },
  { value: 'chat', label: 'Chat', icon: 'message-square' },
  { value: 'agent', label: 'Agent Logs', icon: 'zap' },
  { value: 'about', label: 'About', icon: 'info' },
] as const;

export type Tab = (typeof tabs)[number]['value'];

export const texts = {
  heading: 'Settings',

  uploadPhoto: 'Upload photo',
  yourProfile: 'Your Profile',
  localProfile: 'Local profile stored on this device',
  imageTooLarge: 'Image too large. Please use an image under 500KB.',
  name: 'Name',
  namePlaceholder: 'Your name',
  email: 'Email (optional)',
  emailPlaceholder: 'you@example.com',
  saveProfile: 'Save Profile',

  connectAccount: 'Connect Account',
  connectHint: `Sign in at ${WEB_DOMAIN}, copy your token, and paste it below.`,
  tokenPlaceholder: (prefix: string) => `Paste your token (${prefix}...)`,
  tokenLabel: 'Account token',
  connect: 'Connect',
  or: 'or',
  signInViaBrowser: 'Sign in via browser',
  connectFailed: 'Failed to connect token',
  signedInAs: 'Signed in as ',
  someUser: 'user',
  signOut: 'Sign out',

  darkMode: 'Dark Mode',
  darkModeLine: 'Toggle between light and dark theme',
  aiBehavior: 'AI Behavior',
  autoTriage: 'Auto-triage inbox items',
  autoTriageLine: 'AI automatically processes new captures',
  autoLink: 'Auto-link memories',
  autoLinkLine: 'AI automatically finds relationships between memories',

  checkingPermissions: 'Checking permissions...',
  systemPermissions: 'System Permissions',
  permissionsLine: "Velmarin needs these permissions to work. Without them, it can't capture your screen or record meetings.",
  screenRecording: 'Screen Recording',
  screenGranted: 'Granted — screen text is being captured',
  // Not granted means a Wayland session: nothing to grant, only a session
  // to choose.
  screenDenied: 'Not available on this session — Velmarin reads the screen only on an X11 session',
  microphone: 'Microphone',
  micGranted: 'Granted — meeting recording is available',
  micDenied: "Not granted — meeting recording won't work",
  howToEnable: 'How to enable:',
  howToRead: 'How to have the screen read:',
  openMicSettings: 'Open Microphone Settings',
  recheck: 'Re-check Permissions',

  chatHistory: 'Chat History',
  chatHistoryLine: 'Chat threads are kept for a rolling 30 days. You can delete all conversations below.',
  conversations: (count: number) => `${count} conversation${count === 1 ? '' : 's'}`,
  deleteAllChats: 'Delete All Chats',
  deleted: 'Deleted',
  retention: 'Retention',
  rollingWindow: 'Rolling 30-day window',
  olderRemoved: 'Older threads are automatically removed',
  active: 'Active',

  relinkAll: 'Re-link All',
  rebuildEmbeddings: 'Rebuild Embeddings',
  reload: 'Reload',
  all: 'All',
  pending: 'Pending',
  completed: 'Completed',
  noJobsYet: 'No jobs yet',
  loadFailed: "The agent's jobs could not be loaded.",
  noJobs: (filter: string) => `No ${filter} jobs`,
  pageOf: (page: number, pages: number, total: number) => `Page ${page} of ${pages} (${total} total)`,
  prev: 'Prev',
  next: 'Next',

  productName: 'Velmarin Desktop',
  versionLine: (version: string | null) => `v${version ?? '...'} · Local-first AI memory`,
  about:
    'AI-native shared memory & decision OS. Captures raw moments, enriches them with AI, and links them into a living memory graph.',
  keyboardShortcuts: 'Keyboard Shortcuts',
  quickCapture: 'Quick Capture',
  boardDeleteNode: 'Board: Delete Node',
  backspace: 'Backspace',
} as const;

// A step's text with one emphasised part: before, emphasised, after.
export type Step = readonly [string, string, string];

// What the settings opened by the buttons show on this system: the privacy
// page for the screen, the sound settings' input device for the microphone.
export const screenSteps: readonly Step[] = [
  ['1. Sign out, and choose an ', 'X11', ' session as you sign in (on GNOME: “GNOME on Xorg”)'],
  ['2. Start ', 'Velmarin', ' again'],
];

export const micSteps: readonly Step[] = [
  ['1. Click the button below to open the Sound settings', '', ''],
  ['2. Find your microphone under ', 'Input', ''],
  ['3. Toggle it ', 'ON', ' and turn its volume up'],
];
