// The search page's own icon per record type; any other type looks like a note.
import { FileText, Lightbulb, ListTodo, MessageCircle, Mic, StickyNote, Target, Zap, type LucideIcon } from 'lucide-react';

export interface SearchTypeStyle {
  icon: LucideIcon;
  tile: string;
}

const noteStyle: SearchTypeStyle = { icon: StickyNote, tile: 'bg-slate-500/10 text-slate-600 dark:text-slate-400' };

const searchTypeStyles: Readonly<Record<string, SearchTypeStyle>> = {
  decision: { icon: Target, tile: 'bg-blue-500/10 text-blue-600 dark:text-blue-400' },
  insight: { icon: Lightbulb, tile: 'bg-amber-500/10 text-amber-600 dark:text-amber-400' },
  meeting: { icon: MessageCircle, tile: 'bg-green-500/10 text-green-600 dark:text-green-400' },
  transcript: { icon: Mic, tile: 'bg-pink-500/10 text-pink-600 dark:text-pink-400' },
  idea: { icon: Zap, tile: 'bg-purple-500/10 text-purple-600 dark:text-purple-400' },
  context: { icon: FileText, tile: 'bg-indigo-500/10 text-indigo-600 dark:text-indigo-400' },
  tasklike: { icon: ListTodo, tile: 'bg-rose-500/10 text-rose-600 dark:text-rose-400' },
  note: noteStyle,
};

export function searchTypeStyle(type: string): SearchTypeStyle {
  return (Object.hasOwn(searchTypeStyles, type) ? searchTypeStyles[type] : undefined) ?? noteStyle;
}
