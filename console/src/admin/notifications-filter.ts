/** Filters of the Notifications screen. */
import type { DocumentData } from '@/platform/types';
import { isDismissed, isUnread, notificationTypeLabel } from './notifications';

export type NotificationStatusFilter = 'active' | 'unread' | 'read' | 'dismissed' | 'all';

export const statusFilterOptions: ReadonlyArray<{ value: NotificationStatusFilter; label: string }> = [
  { value: 'active', label: 'Active' },
  { value: 'unread', label: 'Unread' },
  { value: 'read', label: 'Read' },
  { value: 'dismissed', label: 'Dismissed' },
  { value: 'all', label: 'All' },
];

export interface NotificationFilter {
  status: NotificationStatusFilter;
  /** A type label, or "" for every type. */
  type: string;
  search: string;
}

function matchesStatus(notification: DocumentData, status: NotificationStatusFilter): boolean {
  const dismissed = isDismissed(notification);
  switch (status) {
    case 'active': return !dismissed;
    case 'dismissed': return dismissed;
    case 'unread': return !dismissed && isUnread(notification);
    case 'read': return !dismissed && !isUnread(notification);
    case 'all': return true;
  }
}

function userEmail(notification: DocumentData): string {
  const user = notification.user;
  const email = user && typeof user === 'object' ? (user as { email?: unknown }).email : undefined;
  return typeof email === 'string' ? email : '';
}

function searchText(notification: DocumentData): string {
  const message = typeof notification.message === 'string' ? notification.message : '';
  return [message, notificationTypeLabel(notification), userEmail(notification)].join(' ').toLowerCase();
}

export function filterNotifications<T extends DocumentData>(notifications: readonly T[], filter: NotificationFilter): T[] {
  const term = filter.search.toLowerCase();
  return notifications.filter(
    (notification) =>
      matchesStatus(notification, filter.status) &&
      (!filter.type || notificationTypeLabel(notification) === filter.type) &&
      (!term || searchText(notification).includes(term)),
  );
}

/** The distinct type labels of all notifications, sorted. */
export function notificationTypeLabels(notifications: readonly DocumentData[]): string[] {
  return [...new Set(notifications.map(notificationTypeLabel))].sort((a, b) => a.localeCompare(b));
}

export function notificationUserEmail(notification: DocumentData): string {
  return userEmail(notification);
}
