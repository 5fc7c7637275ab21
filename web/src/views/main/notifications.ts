// The bell counts and lists only these notification types.
import { Bell, CheckCircle2, Clock, type LucideIcon } from 'lucide-react';
import type { Notification } from '../../lib/types';
import { texts } from './texts';

export const notificationTypes: Readonly<Record<string, { icon: LucideIcon; colour: string }>> = {
  todo: { icon: CheckCircle2, colour: 'text-blue-500' },
  decision_pending: { icon: Clock, colour: 'text-amber-500' },
  followup: { icon: Bell, colour: 'text-emerald-500' },
};

// The newest 50 unread notifications, of which the bell's types count.
export const unreadRequest = { status: 'unread', limit: 50 } as const;

export function shownNotifications(notifications: readonly Notification[]): Notification[] {
  return notifications.filter((notification) => Object.hasOwn(notificationTypes, notification.type));
}

export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 9 ? texts.manyUnread : String(count);
}
