import { describe, expect, it } from 'vitest';
import { filterNotifications, notificationTypeLabels, type NotificationFilter } from './notifications-filter';

const items = [
  { id: 'unread', message: 'New reservation #1001', type: 'reservation', typeLabel: 'Reservation', user: { email: 'ava@example.com' } },
  { id: 'read', message: 'Client updated', type: 'client', readed: true },
  { id: 'dismissed', message: 'Old news', type: 'vehicle', readed: true, dismissed: false, dismissed_at: '1700000000000' },
];

const ids = (filter: Partial<NotificationFilter>) =>
  filterNotifications(items, { status: 'active', type: '', search: '', ...filter }).map((item) => item.id);

describe('notification filters', () => {
  it.each([
    [{ status: 'active' }, ['unread', 'read']],
    [{ status: 'unread' }, ['unread']],
    [{ status: 'read' }, ['read']],
    [{ status: 'dismissed' }, ['dismissed']],
    [{ status: 'all' }, ['unread', 'read', 'dismissed']],
    [{ status: 'all', type: 'Reservation' }, ['unread']],
    [{ status: 'all', search: 'AVA@' }, ['unread']],
    [{ status: 'all', search: 'client' }, ['read']],
  ] as Array<[Partial<NotificationFilter>, string[]]>)('%o keeps %j', (filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });

  it('offers the distinct type labels, sorted', () => {
    expect(notificationTypeLabels([...items, { id: 'x', type: 'client' }, { id: 'y' }])).toEqual(['client', 'Notification', 'Reservation', 'vehicle']);
  });
});
