// A failed command's reason as the user is shown it.
export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

// A reason shown between other sentences ends as a sentence of its own: the
// store's reasons ("disk I/O error") come without a full stop.
export function asSentence(reason: string): string {
  const text = reason.trim();
  return text === '' || /[.!?…]$/u.test(text) ? text : `${text}.`;
}
