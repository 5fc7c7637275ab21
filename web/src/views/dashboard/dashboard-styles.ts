// The dashboard's own type table (tiles, chart names, recent rows), the
// briefing groups, the stat cards and the chart's slice colours.
import {
  Brain,
  CircleCheck,
  FileText,
  Flame,
  Lightbulb,
  Link,
  Mic,
  Network,
  PenLine,
  Scale,
  Target,
  Users,
  type LucideIcon,
} from 'lucide-react';
import type { DashboardStats, TodayBriefing } from '../../lib/types';

export interface DashboardType {
  type: string;
  icon: LucideIcon;
  label: string;
  // The label of one record of the type (a recent row's badge).
  one: string;
  // Icon colour and its tile.
  tile: string;
}

export const DASHBOARD_TYPES: readonly DashboardType[] = [
  { type: 'decision', icon: Scale, label: 'Decisions', one: 'Decision', tile: 'bg-violet-500/10 text-violet-600 dark:text-violet-400' },
  { type: 'insight', icon: Lightbulb, label: 'Insights', one: 'Insight', tile: 'bg-emerald-500/10 text-emerald-700 dark:text-emerald-400' },
  { type: 'meeting', icon: Users, label: 'Meetings', one: 'Meeting', tile: 'bg-blue-500/10 text-blue-600 dark:text-blue-400' },
  { type: 'transcript', icon: Mic, label: 'Transcripts', one: 'Transcript', tile: 'bg-pink-500/10 text-pink-700 dark:text-pink-400' },
  { type: 'idea', icon: Flame, label: 'Ideas', one: 'Idea', tile: 'bg-amber-500/10 text-amber-700 dark:text-amber-400' },
  { type: 'context', icon: FileText, label: 'Context', one: 'Context', tile: 'bg-slate-500/10 text-slate-600 dark:text-slate-400' },
  { type: 'tasklike', icon: CircleCheck, label: 'Tasks', one: 'Task', tile: 'bg-red-500/10 text-red-700 dark:text-red-400' },
  { type: 'note', icon: PenLine, label: 'Notes', one: 'Note', tile: 'bg-gray-500/10 text-gray-600 dark:text-gray-400' },
];

// A type outside the table: a document on a grey tile, named by its value.
export function dashboardType(type: string): DashboardType {
  return (
    DASHBOARD_TYPES.find((entry) => entry.type === type) ?? {
      type,
      icon: FileText,
      label: type,
      one: type,
      tile: 'bg-gray-500/10 text-gray-500',
    }
  );
}

export const SLICE_COLORS = ['#8b5cf6', '#10b981', '#3b82f6', '#f59e0b', '#64748b', '#ef4444', '#6b7280', '#ec4899'] as const;

export function sliceColor(position: number): string {
  return SLICE_COLORS[position % SLICE_COLORS.length] ?? SLICE_COLORS[0];
}

export interface BriefingGroupStyle {
  key: keyof Pick<TodayBriefing, 'decisions' | 'tasks' | 'transcripts' | 'meetings' | 'insights' | 'other'>;
  title: string;
  icon: LucideIcon;
  tile: string;
  startsOpen: boolean;
}

export const BRIEFING_GROUPS: readonly BriefingGroupStyle[] = [
  { key: 'decisions', title: 'Decisions', icon: Scale, tile: 'bg-violet-500/10 text-violet-600 dark:text-violet-400', startsOpen: true },
  { key: 'tasks', title: 'Action Items', icon: CircleCheck, tile: 'bg-red-500/10 text-red-700 dark:text-red-400', startsOpen: true },
  { key: 'transcripts', title: 'Meeting Transcripts', icon: Mic, tile: 'bg-pink-500/10 text-pink-700 dark:text-pink-400', startsOpen: true },
  { key: 'meetings', title: 'Meetings', icon: Users, tile: 'bg-blue-500/10 text-blue-600 dark:text-blue-400', startsOpen: true },
  { key: 'insights', title: 'Insights', icon: Lightbulb, tile: 'bg-emerald-500/10 text-emerald-700 dark:text-emerald-400', startsOpen: false },
  { key: 'other', title: 'Other', icon: FileText, tile: 'bg-slate-500/10 text-slate-600 dark:text-slate-400', startsOpen: false },
];

export interface StatCard {
  label: string;
  icon: LucideIcon;
  value: (stats: DashboardStats) => number;
  gradient: string;
  route: string;
}

export const STAT_CARDS: readonly StatCard[] = [
  { label: 'Memories', icon: Brain, value: (stats) => stats.total_records, gradient: 'from-violet-600 to-purple-700', route: '/memories' },
  { label: 'Decisions', icon: Scale, value: (stats) => stats.total_decisions, gradient: 'from-blue-600 to-cyan-700', route: '/memories' },
  { label: 'Entities', icon: Network, value: (stats) => stats.total_entities, gradient: 'from-emerald-700 to-teal-700', route: '/search' },
  { label: 'Connections', icon: Link, value: (stats) => stats.total_links, gradient: 'from-amber-700 to-orange-700', route: '/board' },
  { label: 'Today', icon: Target, value: (stats) => stats.records_today, gradient: 'from-rose-700 to-pink-700', route: '/memories' },
];

export const QUICK_LINKS = [
  { label: 'Board', route: '/board' },
  { label: 'Projects', route: '/projects' },
  { label: 'Search', route: '/search' },
] as const;
