// Every text Quick Capture shows.
export const texts = {
  title: 'Quick Capture',
  placeholder: "What's on your mind? Decision, idea, note...",
  label: 'Note to capture',
  capture: 'Capture',
  saved: 'Saved',
  saveHint: '+Enter to save',
  failed: 'Failed to save. Try again.',
};
