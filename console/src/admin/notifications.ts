/**
 * Live store of the signed-in company's activity notifications, with the
 * rules for reading, dismissing and opening them. The bell starts it; the
 * Notifications screen and the bell read it.
 */
import { readonly, shallowReactive } from 'vue';
import { platform } from '@/platform';
import { failureMessage } from '@/core/failure';
import type { DocumentData, DocumentSnapshot, Unsubscribe } from '@/platform/types';
import { followQuery } from '@/core/live-list';

export type NotificationRecord = DocumentData & { id: string };

export interface NotificationsState {
  uid: string;
  /** Newest first; raw records, a new list on every delivery. */
  items: NotificationRecord[];
  /** The items not dismissed, and of those the unread: derived once per delivery for every reader. */
  active: NotificationRecord[];
  unread: NotificationRecord[];
  loading: boolean;
  error: string;
}

// Shallow: the lists are replaced whole, their records are never made reactive.
const state = shallowReactive<NotificationsState>({ uid: '', items: [], active: [], unread: [], loading: false, error: '' });

/** Read-only view; only this module changes it. */
export const notificationsStore = readonly(state);

/** `data()` is a fresh copy on every call: the record is made from it without another copy. */
function toRecord(doc: DocumentSnapshot): NotificationRecord {
  const record = (doc.data() ?? {}) as NotificationRecord;
  record.id = doc.id;
  return record;
}

function setItems(items: NotificationRecord[]): void {
  state.items = items;
  state.active = items.filter((item) => !isDismissed(item));
  state.unread = state.active.filter(isUnread);
}

let unsubscribe: Unsubscribe | null = null;

export function stopNotifications(): void {
  unsubscribe?.();
  unsubscribe = null;
  state.uid = '';
  setItems([]);
  state.loading = false;
  state.error = '';
}

export function startNotifications(uid: string): void {
  if (!uid) {
    stopNotifications();
    return;
  }
  if (uid === state.uid && unsubscribe) return;
  stopNotifications();
  state.uid = uid;
  state.loading = true;
  state.error = '';
  let held: NotificationRecord[] | null = null;
  unsubscribe = platform.documents.onQuery(
    { collection: `users/${uid}/notifications`, orderBy: { field: 'created_at', direction: 'desc' } },
    (snapshot) => {
      if (state.uid !== uid) return;
      held = followQuery(held, snapshot, toRecord);
      setItems(held);
      state.loading = false;
    },
    (failure) => {
      if (state.uid !== uid) return;
      // The last items stay visible beside the error.
      state.loading = false;
      state.error = failureMessage(failure, 'Notifications could not be loaded.');
    },
  );
}

// ---------------------------------------------------------------- reading a notification

function valueAt(record: DocumentData, path: string): unknown {
  let current: unknown = record;
  for (const step of path.split('.')) {
    if (step === '') continue;
    if (current === null || typeof current !== 'object') return undefined;
    current = (current as Record<string, unknown>)[step];
  }
  return current;
}

/** Text of a value when it is a non-blank text or number, else "". */
function nonBlank(value: unknown): string {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'string' && value.trim() !== '') return value.trim();
  return '';
}

function firstNonBlank(record: DocumentData, paths: string[]): string {
  for (const path of paths) {
    const text = nonBlank(valueAt(record, path));
    if (text) return text;
  }
  return '';
}

function hasValue(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && value !== false;
}

export function isDismissed(notification: DocumentData): boolean {
  return notification.dismissed === true || hasValue(notification.dismissed_at);
}

export function isUnread(notification: DocumentData): boolean {
  return notification.readed !== true;
}

export function notificationTypeLabel(notification: DocumentData): string {
  return nonBlank(notification.typeLabel) || nonBlank(notification.type) || 'Notification';
}

function lowerType(notification: DocumentData): string {
  return typeof notification.type === 'string' ? notification.type.toLowerCase() : '';
}

export function notificationIcon(notification: DocumentData): string {
  const type = lowerType(notification);
  if (type === 'reservation') return 'confirmation_number';
  if (type === 'user-linking') return 'people_alt';
  if (type.includes('community')) return 'groups';
  if (type.includes('client')) return 'person';
  if (type.includes('vehicle')) return 'airport_shuttle';
  if (type.includes('tax')) return 'receipt_long';
  return isUnread(notification) ? 'notifications_active' : 'notifications_none';
}

/** Creation instant in epoch milliseconds; 0 when unknown. */
export function notificationMillis(value: unknown): number {
  if (value === null || value === undefined) return 0;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return 0;
    return value < 1e11 ? value * 1000 : value;
  }
  if (typeof value === 'string') {
    const parsed = Date.parse(value);
    return Number.isFinite(parsed) ? parsed : 0;
  }
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value.getTime() : 0;
  if (typeof value === 'object') {
    const record = value as { toMillis?: unknown; seconds?: unknown; _seconds?: unknown };
    if (typeof record.toMillis === 'function') {
      const millis = Number((record.toMillis as () => unknown).call(value));
      return Number.isFinite(millis) ? millis : 0;
    }
    const seconds = typeof record.seconds === 'number' ? record.seconds : record._seconds;
    if (typeof seconds === 'number' && Number.isFinite(seconds)) return seconds * 1000;
  }
  return 0;
}

const timeFormat = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' });

export function notificationTime(notification: DocumentData): string {
  const millis = notificationMillis(notification.created_at);
  return millis === 0 ? 'Date unavailable' : timeFormat.format(new Date(millis));
}

interface EntityTarget {
  resource?: string;
  route?: string;
  idFields: string[];
}

const entityTargets: Record<string, EntityTarget> = {
  community: { resource: 'communities', idFields: ['communityId', 'id'] },
  client: { resource: 'clients', idFields: ['clientId', 'id'] },
  offer: { route: '/trips', idFields: [] },
  addon: { resource: 'addons', idFields: ['addonId', 'id'] },
  account: { resource: 'merchantAccounts', idFields: ['accountId', 'id'] },
  'merchant-account': { resource: 'merchantAccounts', idFields: ['accountId', 'id'] },
  vehicle: { resource: 'fleet', idFields: ['vehicleId', 'id'] },
  tax: { resource: 'taxes', idFields: ['taxId', 'id'] },
  'company-profile': { resource: 'companyProfiles', idFields: ['companyProfileId', 'id'] },
};

/** The console route a notification opens, or "" when it points nowhere. */
export function notificationTarget(notification: NotificationRecord | DocumentData): string {
  const type = lowerType(notification);
  const reservationFields = ['reservationId', 'reservation.id', 'resId', ...(type === 'reservation' ? ['target'] : [])];
  const reservationId = firstNonBlank(notification, reservationFields);
  if (reservationId) return `/reservations/${encodeURIComponent(reservationId)}`;
  if (type === 'user-linking') return '/partners';

  const kind = (firstNonBlank(notification, ['entityType', 'section', 'resource']) || nonBlank(notification.type)).toLowerCase();
  const entry = Object.prototype.hasOwnProperty.call(entityTargets, kind) ? entityTargets[kind] : undefined;
  if (!entry) return '';
  if (entry.route) return entry.route;
  const id = firstNonBlank(notification, entry.idFields);
  return id ? `/resources/${entry.resource}/${encodeURIComponent(id)}` : `/resources/${entry.resource}`;
}

// ---------------------------------------------------------------- writes

export interface NotificationChange {
  readed?: boolean;
  dismissed?: boolean;
  [field: string]: unknown;
}

/** Adds the `readed_at` / `dismissed_at` stamps that go with a change of the flags. */
export function stampChange(change: NotificationChange, now: number = Date.now()): DocumentData {
  const stamped: DocumentData = { ...change };
  if ('dismissed' in change) stamped.dismissed_at = change.dismissed === true ? String(now) : null;
  if (change.readed === true) stamped.readed_at = String(now);
  if (change.readed === false) stamped.readed_at = null;
  return stamped;
}

function notificationPath(uid: string, id: string): string {
  return `users/${uid}/notifications/${id}`;
}

export async function updateNotification(uid: string, notification: DocumentData | null | undefined, change: NotificationChange): Promise<void> {
  const id = nonBlank(notification?.id);
  if (!uid || !id) return;
  await platform.documents.update(notificationPath(uid, id), stampChange(change));
}

/** Writes per batch: below the platform's 500 so a batch never runs into the limit. */
export const notificationBatchSize = 450;

export async function updateNotifications(uid: string, notifications: readonly DocumentData[] | null | undefined, change: NotificationChange): Promise<void> {
  if (!uid || !notifications || notifications.length === 0) return;
  const stamped = stampChange(change);
  const ids = notifications.map((notification) => nonBlank(notification.id)).filter((id) => id !== '');
  for (let start = 0; start < ids.length; start += notificationBatchSize) {
    const batch = platform.documents.batch();
    for (const id of ids.slice(start, start + notificationBatchSize)) batch.update(notificationPath(uid, id), stamped);
    await batch.commit();
  }
}
