import { beforeEach, describe, expect, it, vi } from 'vitest';
import { isProxy } from 'vue';
import type { DocChange, DocumentSnapshot, QuerySnapshot, QuerySpec } from '@/platform/types';

const backend = vi.hoisted(() => ({
  batches: [] as Array<Array<{ path: string; fields: Record<string, unknown> }>>,
  updates: [] as Array<{ path: string; fields: Record<string, unknown> }>,
  listeners: [] as Array<{ querySpec: QuerySpec; next: (snap: QuerySnapshot) => void; error?: (err: Error) => void; active: boolean }>,
}));

vi.mock('@/platform', () => ({
  platform: {
    documents: {
      update: async (path: string, fields: Record<string, unknown>) => { backend.updates.push({ path, fields }); },
      batch: () => {
        const writes: Array<{ path: string; fields: Record<string, unknown> }> = [];
        const batch = {
          update(path: string, fields: Record<string, unknown>) { writes.push({ path, fields }); return batch; },
          async commit() { backend.batches.push(writes); },
        };
        return batch;
      },
      onQuery: (querySpec: QuerySpec, next: (snap: QuerySnapshot) => void, error?: (err: Error) => void) => {
        const listener = { querySpec, next, error, active: true };
        backend.listeners.push(listener);
        return () => { listener.active = false; };
      },
    },
  },
}));

import {
  isDismissed, notificationIcon, notificationsStore, notificationTarget, notificationTime, notificationTypeLabel,
  startNotifications, stampChange, stopNotifications, updateNotification, updateNotifications,
} from './notifications';

beforeEach(() => {
  stopNotifications();
  backend.batches.length = 0;
  backend.updates.length = 0;
  backend.listeners.length = 0;
});

describe('notification targets', () => {
  it.each([
    [{ id: 'n1', type: 'reservation', reservationId: 'R 1' }, '/reservations/R%201'],
    [{ id: 'n1', type: 'payment', reservation: { id: 'r2' } }, '/reservations/r2'],
    [{ id: 'n1', type: 'Reservation', target: 'r3' }, '/reservations/r3'],
    [{ id: 'n1', type: 'client', target: 'r3' }, '/resources/clients/n1'],
    [{ id: 'n1', type: 'user-linking' }, '/partners'],
    [{ id: 'n1', type: 'vehicle', vehicleId: 'VAN-7' }, '/resources/fleet/VAN-7'],
    [{ id: 'n1', type: 'update', entityType: 'Offer', offerId: 'o1' }, '/trips'],
    [{ id: 'n1', type: 'x', section: 'merchant-account', accountId: 'acc 1' }, '/resources/merchantAccounts/acc%201'],
    [{ id: '', type: 'tax', taxId: '  ' }, '/resources/taxes'],
    [{ id: 'n1', type: 'company-profile', companyProfileId: 'cp1' }, '/resources/companyProfiles/cp1'],
    [{ id: 'n1', type: 'announcement' }, ''],
    [{ id: 'n1', type: 'constructor' }, ''],
  ])('%o opens %s', (notification, target) => {
    expect(notificationTarget(notification)).toBe(target);
  });
});

describe('notification display rules', () => {
  it.each([
    [{ dismissed: true }, true],
    [{ dismissed: false, dismissed_at: '1700000000000' }, true],
    [{ dismissed: false, dismissed_at: null }, false],
    [{}, false],
  ])('%o dismissed: %s', (notification, dismissed) => {
    expect(isDismissed(notification)).toBe(dismissed);
  });

  it('labels, icons and times', () => {
    expect(notificationTypeLabel({ typeLabel: 'Booking', type: 'reservation' })).toBe('Booking');
    expect(notificationTypeLabel({ type: 'reservation' })).toBe('reservation');
    expect(notificationTypeLabel({})).toBe('Notification');
    expect(notificationIcon({ type: 'Reservation' })).toBe('confirmation_number');
    expect(notificationIcon({ type: 'community-updated' })).toBe('groups');
    expect(notificationIcon({ type: 'other', readed: true })).toBe('notifications_none');
    expect(notificationIcon({ type: 'other' })).toBe('notifications_active');
    const seconds = Date.UTC(2024, 0, 15, 15, 30) / 1000;
    const expected = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(seconds * 1000));
    for (const created_at of [{ seconds }, { _seconds: seconds }, seconds, seconds * 1000, new Date(seconds * 1000).toISOString()]) {
      expect(notificationTime({ created_at })).toBe(expected);
    }
    expect(notificationTime({})).toBe('Date unavailable');
  });
});

describe('notification writes', () => {
  it('stamps read and dismissed changes', () => {
    expect(stampChange({ readed: true }, 42)).toEqual({ readed: true, readed_at: '42' });
    expect(stampChange({ readed: false }, 42)).toEqual({ readed: false, readed_at: null });
    expect(stampChange({ dismissed: true }, 42)).toEqual({ dismissed: true, dismissed_at: '42' });
    expect(stampChange({ dismissed: false }, 42)).toEqual({ dismissed: false, dismissed_at: null });
  });

  it('updates one notification only with a uid and an id', async () => {
    await updateNotification('', { id: 'n1' }, { readed: true });
    await updateNotification('u1', { id: '' }, { readed: true });
    await updateNotification('u1', { id: 'n1' }, { dismissed: false });
    expect(backend.updates).toEqual([{ path: 'users/u1/notifications/n1', fields: { dismissed: false, dismissed_at: null } }]);
  });

  it('marks 1000 notifications read in batches of 450, 450 and 100', async () => {
    const many = Array.from({ length: 1000 }, (_, index) => ({ id: `n${index}` }));
    await updateNotifications('u1', many, { readed: true });
    expect(backend.batches.map((batch) => batch.length)).toEqual([450, 450, 100]);
    expect(backend.batches[2][99].path).toBe('users/u1/notifications/n999');
    expect(backend.batches[0][0].fields).toMatchObject({ readed: true, readed_at: expect.any(String) });
    await updateNotifications('u1', [], { readed: true });
    await updateNotifications('', many, { readed: true });
    expect(backend.batches).toHaveLength(3);
  });
});

describe('notifications store', () => {
  it('listens newest first, replaces items, keeps them on failure and stops cleanly', () => {
    startNotifications('u1');
    startNotifications('u1');
    expect(backend.listeners).toHaveLength(1);
    const [listener] = backend.listeners;
    expect(listener.querySpec).toEqual({ collection: 'users/u1/notifications', orderBy: { field: 'created_at', direction: 'desc' } });
    expect(notificationsStore.loading).toBe(true);
    listener.next({
      docs: [{ id: 'a', path: '', exists: true, data: () => ({ id: 'stored', message: 'Hello' }) }],
      docChanges: [], size: 1, empty: false,
    });
    expect(notificationsStore.items).toEqual([{ id: 'a', message: 'Hello' }]);
    expect(notificationsStore.loading).toBe(false);
    listener.error?.(Object.assign(new Error(''), { code: 'permission-denied' }));
    expect(notificationsStore.error).toBe('Notifications could not be loaded.');
    expect(notificationsStore.items).toHaveLength(1);

    startNotifications('u2');
    expect(listener.active).toBe(false);
    startNotifications('');
    expect(notificationsStore).toMatchObject({ uid: '', items: [], loading: false, error: '' });
    expect(backend.listeners.every((entry) => !entry.active)).toBe(true);
  });
});

describe('notifications store over a long list', () => {
  const note = (id: string, data: Record<string, unknown>): DocumentSnapshot => ({ id, path: `n/${id}`, exists: true, data: () => ({ ...data }) });
  const many = Array.from({ length: 1000 }, (_, i) => note(`n${i}`, { message: `Event ${i}`, readed: i % 2 === 0, dismissed: i % 10 === 0 }));
  const delivered = (docs: DocumentSnapshot[], docChanges: DocChange[]): QuerySnapshot => ({ docs, docChanges, size: docs.length, empty: docs.length === 0 });

  it('keeps records raw, follows the changes and derives the active and unread lists once per delivery', () => {
    startNotifications('u1');
    const [listener] = backend.listeners;
    listener.next(delivered(many, many.map((doc, i) => ({ type: 'added', doc, oldIndex: -1, newIndex: i }))));
    expect(notificationsStore.items).toHaveLength(1000);
    expect(isProxy(notificationsStore.items[1])).toBe(false);
    expect(notificationsStore.active).toHaveLength(900);
    expect(notificationsStore.unread).toHaveLength(500);
    const before = notificationsStore.items;
    const untouched = notificationsStore.items[2];

    // n1 becomes read and dismissed, without moving.
    const edited = note('n1', { message: 'Event 1', readed: true, dismissed: true });
    listener.next(delivered(many.map((doc) => (doc.id === 'n1' ? edited : doc)), [{ type: 'modified', doc: edited, oldIndex: 1, newIndex: 1 }]));
    expect(notificationsStore.items).not.toBe(before);
    expect(notificationsStore.items[2]).toBe(untouched);
    expect(notificationsStore.items[1]).toMatchObject({ id: 'n1', readed: true });
    expect(notificationsStore.active).toHaveLength(899);
    expect(notificationsStore.unread).toHaveLength(499);
    expect(notificationsStore.unread.some((item) => item.id === 'n1')).toBe(false);
  });
});

describe('notifications store after a change of account', () => {
  // A listener may still deliver after it was stopped (an answer already on its way).
  it.each([
    ['a late snapshot', (listener: (typeof backend.listeners)[number]) => listener.next({
      docs: [{ id: 'old', path: '', exists: true, data: () => ({ message: 'Previous company' }) }], docChanges: [], size: 1, empty: false,
    })],
    ['a late failure', (listener: (typeof backend.listeners)[number]) => listener.error?.(new Error('permission-denied'))],
  ])('ignores %s of the previous account', (_name, deliver) => {
    startNotifications('u1');
    const [previous] = backend.listeners;
    startNotifications('u2');
    deliver(previous);
    expect(notificationsStore).toMatchObject({ uid: 'u2', items: [], loading: true, error: '' });
  });
});
