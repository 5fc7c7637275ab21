// The detail page's badge colour for a link's kind.
const linkKindStyles: Readonly<Record<string, string>> = {
  depends_on: 'bg-amber-500/10 text-amber-700 dark:text-amber-400',
  followup: 'bg-blue-500/10 text-blue-700 dark:text-blue-400',
  follow_up: 'bg-blue-500/10 text-blue-700 dark:text-blue-400',
  contradicts: 'bg-red-500/10 text-red-700 dark:text-red-400',
  supports: 'bg-emerald-500/10 text-emerald-700 dark:text-emerald-400',
  related_to: 'bg-violet-500/10 text-violet-700 dark:text-violet-400',
};

export function linkKindStyle(kind: string): string {
  return (Object.hasOwn(linkKindStyles, kind) ? linkKindStyles[kind] : undefined) ?? 'bg-muted text-muted-foreground';
}

export function linkKindLabel(kind: string): string {
  return kind.replaceAll('_', ' ');
}
