import { describe, expect, it } from 'vitest';
import { normalizeRecord } from './normalize-record';
import { instantMillis, instantSeconds } from './instant';
import { canonicalDriverStatus, isCancelledLabel, quotedStatusId, statusLabel, tripStatusDisplay } from './status-labels';
import { reservationSource } from './reservation-source';

/** `{ next: { next: … value } }` with the value at the given depth (the record is depth 0). */
function nestedTo(depth: number, value: unknown): Record<string, unknown> {
  let current: unknown = value;
  for (let level = depth; level > 0; level -= 1) current = { next: current };
  return current as Record<string, unknown>;
}

function valueAtDepth(record: unknown, depth: number): unknown {
  let current = record;
  for (let level = 0; level < depth; level += 1) current = (current as Record<string, unknown>).next;
  return current;
}

describe('normalizeRecord', () => {
  it('turns instants into whole seconds, geo points into lat/lng and drops references at any level', () => {
    const timestamp = { seconds: 1_700_000_000, nanoseconds: 999_000_000, toDate: () => new Date(1_700_000_000_999) };
    const record = normalizeRecord({
      createdAt: timestamp,
      day: new Date(1_800_000_000_500),
      pu: { coordinates: { latitude: 40.7, longitude: -74 }, ref: { path: 'users/u1/places/p1' } },
      notAPoint: { latitude: '40.7', longitude: -74 },
      transactions: [{ at: timestamp, ref: 'x', amount: 10 }],
      ref: { path: 'users/u1/reservations/r1' },
      label: 'Airport run',
      missing: null,
    });
    expect(record).toEqual({
      createdAt: 1_700_000_000,
      day: 1_800_000_000,
      pu: { coordinates: { lat: 40.7, lng: -74 } },
      notAPoint: { latitude: '40.7', longitude: -74 },
      transactions: [{ at: 1_700_000_000, amount: 10 }],
      label: 'Airport run',
      missing: null,
    });
  });

  it.each([
    ['an object at depth 14 is kept', 14, { leaf: true }, { leaf: true }],
    ['an object at depth 15 becomes null', 15, { leaf: true }, null],
    ['an array at depth 15 becomes null', 15, [1, 2], null],
    ['a number at depth 15 passes', 15, 7, 7],
    ['a text at depth 15 passes', 15, 'deep', 'deep'],
    ['a timestamp at depth 15 still becomes seconds', 15, new Date(5000), 5],
  ])('%s', (_name, depth, value, expected) => {
    expect(valueAtDepth(normalizeRecord(nestedTo(depth, value)), depth)).toEqual(expected);
  });

  it('skips a field whose conversion throws and keeps the rest', () => {
    const broken = { toDate: () => { throw new Error('bad timestamp'); } };
    const withGetter = Object.defineProperty({ kept: 1 }, 'explodes', { enumerable: true, get: () => { throw new Error('no'); } });
    expect(normalizeRecord({ broken, ok: 1, nested: withGetter })).toEqual({ ok: 1, nested: { kept: 1 } });
  });

  it.each([null, undefined, 0, 'text', true])('returns %o unchanged', (value) => {
    expect(normalizeRecord(value)).toBe(value);
  });
});

describe('instant reader', () => {
  it.each([
    ['10-digit number is seconds', 9_999_999_999, 9_999_999_999_000],
    ['1e10 is milliseconds', 1e10, 1e10],
    ['13-digit number is milliseconds', 1_700_000_000_123, 1_700_000_000_123],
    ['numeric text is read as a number', '1700000000', 1_700_000_000_000],
    ['13-digit numeric text is milliseconds', '1700000000123', 1_700_000_000_123],
    ['date text is parsed', '2026-03-01T12:00:00Z', Date.UTC(2026, 2, 1, 12)],
    ['unparseable text has no date', 'next Tuesday-ish', null],
    ['blank text has no date', '  ', null],
    ['a record with seconds', { seconds: 1_700_000_000, nanoseconds: 5 }, 1_700_000_000_000],
    ['a record with _seconds', { _seconds: 1_700_000_001 }, 1_700_000_001_000],
    ['a Date', new Date(1_234_567), 1_234_567],
    ['an invalid Date', new Date(Number.NaN), null],
    ['nothing', null, null],
    ['a record without seconds', { when: 5 }, null],
  ])('%s', (_name, value, millis) => {
    expect(instantMillis(value)).toBe(millis);
  });

  it('gives whole seconds of millisecond instants', () => {
    expect(instantSeconds(1_700_000_000_999)).toBe(1_700_000_000);
    expect(instantSeconds(1_700_000_000)).toBe(1_700_000_000);
  });
});

describe('status labels', () => {
  const statuses = [
    { id: 's1', type: 'reservation', name: 'Confirmed' },
    { id: 'q1', type: 'reservation', name: 'Quoted' },
    { id: 'p1', type: 'payment', name: 'Quoted' },
  ];

  it.each([
    [{ name: 'Cancelled', label: 'x' }, 'Cancelled'],
    [{ label: 'Pending' }, 'Pending'],
    [{ status: 'On hold' }, 'On hold'],
    ['s1', 'Confirmed'],
    ['unknown-id', 'unknown-id'],
    [null, ''],
  ])('%o reads as %s', (value, label) => {
    expect(statusLabel(value, statuses)).toBe(label);
  });

  it('finds the quoted status of type reservation, else the fixed id', () => {
    expect(quotedStatusId(statuses)).toBe('q1');
    expect(quotedStatusId(statuses.filter((status) => status.type !== 'reservation'))).toBe('Eni0aM7IqPYqG7ZYCPBn');
  });

  it.each([
    ['Cancelled', true], ['canceled by client', true], ['CANCELLED', true], ['Cancel pending', false], ['Confirmed', false],
  ])('%s is cancelled: %s', (label, cancelled) => {
    expect(isCancelledLabel(label)).toBe(cancelled);
  });

  it.each([['Unassigned', 'Not started'], ['Picked up', 'Passenger on board'], ['On location', 'On location']])(
    'trip status %s shows as %s', (label, shown) => {
      expect(tripStatusDisplay(label)).toBe(shown);
    },
  );

  it.each([
    ['assigned', 'Assigned'], ['ASSIGNED TO', 'Assigned'], ['Assigned  to', 'Assigned  to'],
    ['preassigned', 'Pre assigned'], ['Pre-Assigned', 'Pre assigned'], ['pre assigned', 'Pre assigned'],
    ['onhold', 'On hold'], ['ON-HOLD', 'On hold'], ['on hold', 'On hold'],
    ['UNASSIGNED', 'Unassigned'], ['offered', 'Offered'], ['Accepted', 'Accepted'],
    ['Taken', 'Taken'], ['assigned driver', 'assigned driver'], ['not assigned', 'not assigned'],
  ])('driver status %s compares as %s', (label, canonical) => {
    expect(canonicalDriverStatus(label)).toBe(canonical);
  });
});

describe('reservation source', () => {
  it.each([
    [{ commercialPartnerMirror: { sourceType: 'driver_owned_customer' } }, 'driver_owned_customer'],
    [{ autoBookingRequest: { requestedByDriverUid: 'd1' } }, 'driver_owned_customer'],
    [{ commercialPartnerMirror: { sourceType: 'commercial_partner' }, autoBookingRequest: {} }, 'driver_owned_customer'],
    [{ commercialPartnerMirror: { sourceType: 'commercial_partner' } }, 'commercial_partner'],
    [{ commercialPartnerMirror: { sourceType: 'other' } }, 'korvane'],
    [{}, 'korvane'],
  ])('%o comes from %s', (record, source) => {
    expect(reservationSource(record)).toBe(source);
  });
});
