// Every text the transcripts page shows.
import { globalShortcut } from '../../lib/platform';
import { plural } from '../../lib/records';

export const texts = {
  transcripts: 'Transcripts',
  count: (n: number) => `${n} ${plural(n, 'transcript')} recorded`,
  searchPlaceholder: 'Search transcripts...',
  searchLabel: 'Filter transcripts',
  noTranscripts: 'No transcripts yet',
  loadFailed: 'Your transcripts could not be loaded.',
  // "Press ⌘⇧M or click "Start Meeting" from the tray..." with this system's keys.
  hint: () => `Press ${globalShortcut('M')} or click "Start Meeting" from the tray to record your first meeting.`,
  audioRecording: 'Audio Recording',
  meeting: 'Meeting',
  actions: (n: number) => `${n} ${plural(n, 'action')}`,
  decisions: (n: number) => `${n} ${plural(n, 'decision')}`,
  keyPoints: (n: number) => `${n} ${plural(n, 'key point')}`,
  tag: (tag: string) => `#${tag}`,
  confirmDelete: 'Delete this transcript?',
  shareButton: 'Share',
  deleteButton: 'Delete',
  share: 'Share',
  closeShare: 'Close',
  emailSend: { label: 'Email address', placeholder: 'Email address...', send: 'Send', sent: 'Sent!' },
  copyLink: 'Copy Link',
  copied: 'Copied!',
} as const;
