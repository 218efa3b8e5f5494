import { describe, expect, it } from 'vitest';
import {
  addressOf, assignmentFromQuery, currencyOf, displayName, distanceText, duplicateDay, initials, isCancelled, offersOf, parsePickup,
  proposedPickup, statusLabelOf, statusTone, stopText, tabFromQuery,
} from './detail-fields';

const statuses = [{ id: 'st-x', name: 'Canceled' }, { id: 'st-y', name: '' }];

describe('reservation detail readings', () => {
  it.each([
    ['dispatch', 'direct', 'dispatch', 'direct'], ['dispatch', 'offers', 'dispatch', 'offers'], ['dispatch', 'other', 'dispatch', null],
    ['payments', 'direct', 'payments', null], ['bogus', undefined, 'overview', null], [['rates'], undefined, 'overview', null],
  ])('tab %j with mode %j shows %s and opens %s', (tab, mode, shown, dialog) => {
    expect(tabFromQuery(tab)).toBe(shown);
    expect(assignmentFromQuery(tab, mode)).toBe(dialog);
  });

  it.each([
    ['st-x', 'Canceled', true], [{ label: 'CANCELLED by client' }, 'CANCELLED by client', true], ['no-such-id', 'no-such-id', false],
    [null, 'Unknown', false], [{ other: 1 }, 'Unknown', false], ['st-y', 'st-y', false],
  ])('status %j reads %j (cancelled: %s)', (value, label, cancelled) => {
    expect(statusLabelOf(value, statuses)).toBe(label);
    expect(isCancelled(statusLabelOf(value, statuses))).toBe(cancelled);
  });

  it.each([['Confirmed', 'success'], ['Partially paid', 'success'], ['Running late', 'danger'], ['Payment failed', 'danger'], ['Pending', 'warning']])(
    'tones %s as %s', (label, tone) => expect(statusTone(label)).toBe(tone),
  );

  it.each([
    ['km profile', { distanceMeters: 12345, commerce: { distanceUnit: 'km' } }, '12.35 km'],
    ['miles by default', { distanceMeters: 16093.44 }, '10.00 mi'],
    ['stored miles with their unit', { miles: 3.456, commerce: { distanceUnit: 'km' } }, '3.46 km'],
    ['nothing', {}, '—'],
  ])('distance: %s', (_name, record, text) => expect(distanceText(record)).toBe(text));

  it('names people, places and money the way the cards show them', () => {
    expect(displayName({ firstName: 'Ava', lastName: 'Thompson', email: 'a@x.test' })).toBe('Ava Thompson');
    expect(displayName({ email: 'a@x.test' })).toBe('a@x.test');
    expect(displayName(null)).toBe('—');
    expect(initials('ava marie thompson')).toBe('AM');
    expect(initials('—')).toBe('?');
    expect(addressOf({ description: 'JFK', address: 'x' })).toBe('JFK');
    expect(stopText({ formatted_address: '1 Wall St', waitingTime: 10 })).toBe('1 Wall St · wait 10 min');
    expect(currencyOf({ companyProfile: { currency: 'CAD' } })).toBe('CAD');
    expect(offersOf([], { offers: [{ code: 'C1' }, { name: 'x' }] }).map((o) => o.id)).toEqual(['C1', '1']);
  });

  it('proposes a day later (duplicate) or an hour later (round trip) and accepting it keeps the seconds', () => {
    const day = Math.floor(new Date(2026, 2, 7, 9, 30, 15).getTime() / 1000);
    const proposed = proposedPickup(day, false);
    expect(proposed).toBe('2026-03-08 09:30');
    expect(duplicateDay(proposed, day, false)).toBe(Math.floor(new Date(2026, 2, 8, 9, 30, 15).getTime() / 1000));
    expect(proposedPickup(day, true)).toBe('2026-03-07 10:30');
    expect(duplicateDay('2026-03-07 10:30', day, true)! - day).toBe(3600);
    expect(duplicateDay('2026-03-09 07:05', day, false)).toBe(Math.floor(new Date(2026, 2, 9, 7, 5).getTime() / 1000));
  });

  it.each(['2026-02-30 10:00', '2026-03-07 24:00', '2026-03-07T10:00', 'tomorrow', '2026-03-07 10:61'])('refuses the answer %j', (answer) => {
    expect(parsePickup(answer)).toBeNull();
  });
});
