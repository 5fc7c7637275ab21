// How a record type looks on the memory pages, the project page and the
// board: icon, colour family and label. The class names are written out in
// full so the style sheet builder finds them.
import { FileText, Lightbulb, ListTodo, MessageSquare, Mic, StickyNote, Target, Zap, type LucideIcon } from 'lucide-react';

export interface RecordTypeStyle {
  icon: LucideIcon;
  label: string;
  // The strong shade, for the icon and the label.
  text: string;
  // The same hue at 10 % behind the icon.
  tint: string;
  // The detail page's two-colour gradient (header bar, icon tile, confidence bar).
  gradient: string;
}

const noteStyle: RecordTypeStyle = {
  icon: StickyNote,
  label: 'Note',
  text: 'text-slate-600 dark:text-slate-400',
  tint: 'bg-slate-500/10',
  gradient: 'from-slate-500 to-slate-600',
};

export const RECORD_TYPE_STYLES: Readonly<Record<string, RecordTypeStyle>> = {
  decision: {
    icon: Target,
    label: 'Decision',
    text: 'text-blue-600 dark:text-blue-400',
    tint: 'bg-blue-500/10',
    gradient: 'from-blue-500 to-indigo-500',
  },
  insight: {
    icon: Lightbulb,
    label: 'Insight',
    text: 'text-amber-700 dark:text-amber-400',
    tint: 'bg-amber-500/10',
    gradient: 'from-amber-500 to-orange-500',
  },
  meeting: {
    icon: MessageSquare,
    label: 'Meeting',
    text: 'text-emerald-700 dark:text-emerald-400',
    tint: 'bg-emerald-500/10',
    gradient: 'from-emerald-500 to-teal-500',
  },
  transcript: {
    icon: Mic,
    label: 'Transcript',
    text: 'text-pink-700 dark:text-pink-400',
    tint: 'bg-pink-500/10',
    gradient: 'from-pink-500 to-rose-500',
  },
  idea: {
    icon: Zap,
    label: 'Idea',
    text: 'text-violet-600 dark:text-violet-400',
    tint: 'bg-violet-500/10',
    gradient: 'from-violet-500 to-purple-500',
  },
  context: {
    icon: FileText,
    label: 'Context',
    text: 'text-cyan-700 dark:text-cyan-400',
    tint: 'bg-cyan-500/10',
    gradient: 'from-cyan-500 to-blue-500',
  },
  tasklike: {
    icon: ListTodo,
    label: 'Task',
    text: 'text-rose-700 dark:text-rose-400',
    tint: 'bg-rose-500/10',
    gradient: 'from-rose-500 to-pink-500',
  },
  note: noteStyle,
};

// A type outside the table, or none, looks like a note.
export function recordTypeStyle(type: string | null | undefined): RecordTypeStyle {
  if (type === null || type === undefined || !Object.hasOwn(RECORD_TYPE_STYLES, type)) return noteStyle;
  return RECORD_TYPE_STYLES[type] ?? noteStyle;
}
