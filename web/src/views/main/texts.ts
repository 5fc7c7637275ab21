// Every text the main window's shell shows.
import { plural } from '../../lib/records';

export const texts = {
  productName: 'Velmarin',
  collapse: 'Collapse',
  expandSidebar: 'Expand sidebar',
  newChat: 'New chat',
  search: 'Search',
  chat: 'Chat',
  noConversations: 'No conversations yet',
  conversationsFailed: 'Your conversations could not be loaded.',
  today: 'Today',
  yesterday: 'Yesterday',
  previous7Days: 'Previous 7 Days',
  previous30Days: 'Previous 30 Days',
  localUser: 'Local User',
  tagline: 'Local-first AI memory',
  settings: 'Settings',
  versionPrefix: 'v',
  delete: 'Delete',

  subconscious: 'Your subconscious',
  quickSave: 'Quick Save',
  notifications: 'Notifications',
  unreadNotifications: (n: number) => `${n} unread ${plural(n, 'notification')}`,
  noNotifications: 'No notifications',
  viewMemory: 'View memory →',
  done: 'Done',
  close: 'Close',
  toggleTheme: 'Toggle theme',
  manyUnread: '9+',

  quickCapture: 'Quick Capture',
  newMemory: 'New Memory',
  capturePlaceholder: 'Capture a thought, decision, note, or anything...',
  captureFailed: 'Not saved:',
  captureLabel: 'Text to capture',
  aiWillExtract: 'AI will extract title, tags, entities',
  capture: 'Capture',
  capturedInto: (project: string) => `Captured! AI will triage and add to ${project}.`,
  captured: 'Captured! AI will triage it.',

  updateAvailable: (version: string) => `Velmarin ${version} is available.`,
  installAndRestart: 'Install & Restart',
  installing: 'Installing…',
  installFailed: (error: string) => `The update could not be installed: ${error}`,
  restartFailed: (error: string) => `The update is installed, but Velmarin could not restart: ${error}`,
  // The desktop reports the screen unreadable where no permission could
  // help: a Wayland session, whose X server shows only X clients' windows.
  permissionRequired: 'Screen reading is not available on this session',
  permissionExplained:
    'Velmarin reads on-screen text only on an X11 session. Everything else is still captured: copied text, saved selections, Quick Capture and meetings.',
  setupInstructions: 'See setup instructions',
} as const;

export const navItems = [
  { label: 'Explore', path: '/explore', icon: 'compass', plus: false },
  // Always there, so the inbox can be opened whatever the dashboard shows.
  { label: 'Inbox', path: '/inbox', icon: 'inbox', plus: false },
  { label: 'Projects', path: '/projects', icon: 'folder-kanban', plus: true },
  { label: 'Memories', path: '/memories', icon: 'brain', plus: true },
  { label: 'Transcripts', path: '/transcripts', icon: 'mic', plus: false },
  { label: 'Board', path: '/board', icon: 'layout-grid', plus: false },
] as const;
