// Every text the meeting summary window shows.
export const texts = {
  noData: 'No meeting data available.',
  caption: 'VELMARIN',
  recorded: 'Meeting Recorded',
  transcribed: 'Your meeting has been transcribed and saved',
  summary: 'Summary',
  actionItems: 'Action Items',
  decisions: 'Decisions',
  keyPoints: 'Key Points',
  transcript: 'Full Transcript',
  email: 'Email',
  copy: 'Copy',
  copied: 'Copied',
  shareLink: 'Share Link',
  linkCopied: 'Link Copied!',
  done: 'Done',
  counted: (title: string, count: number) => `${title} (${count})`,
};
