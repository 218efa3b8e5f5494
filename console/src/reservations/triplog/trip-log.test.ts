import { describe, expect, it } from 'vitest';
import { eventAlert, eventLabel, eventLocation, eventSeconds, eventStyle, sortEvents, timestampText } from './trip-log';

const statuses = [
  { id: 'trip-picked', type: 'trip', name: 'Picked up' },
  { id: 'trip-waiting', type: 'trip', name: 'Waiting' },
  { id: 'res-late', type: 'reservation', name: 'Running late' },
  { id: 'odd', type: 'reservation', name: 'Unknown' },
];

describe('trip activity log', () => {
  it.each([
    ['a 13-digit millisecond createdAt', { createdAt: 1765800000123 }, 1765800000.123],
    ['a 10-digit seconds createdAt', { createdAt: 1765800000 }, 1765800000],
    ['unixTimestamp before createdAt', { unixTimestamp: 1700000000, createdAt: 1765800000 }, 1700000000],
    ['a timestamp record', { createdAt: { _seconds: 1765800000, _nanoseconds: 5 } }, 1765800000],
    ['a date text', { createdAt: '2025-12-15T12:00:00Z' }, 1765800000],
    ['nothing readable', { createdAt: 'soon' }, null],
  ])('reads the time of %s', (_name, log, seconds) => {
    expect(eventSeconds(log)).toBe(seconds);
  });

  it('sorts ascending by time, millisecond and second times together, events without time last', () => {
    const logs = [
      { id: 'none' }, { id: 'ms-late', createdAt: 1765800100000 }, { id: 'sec-early', createdAt: 1765800050 },
      { id: 'unix-first', unixTimestamp: 1765800000 },
    ];
    expect(sortEvents(logs).map((e) => e.log.id)).toEqual(['unix-first', 'sec-early', 'ms-late', 'none']);
  });

  it.each([
    ['an own eventLabel wins', { eventLabel: 'Custom', tripStatus: 'atIamyJfP8XDbTfNuPNP' }, 'detail', 'Custom'],
    ['a driver-app id', { tripStatus: 'atIamyJfP8XDbTfNuPNP' }, 'detail', 'On the way'],
    ['type before tripStatus', { type: 'EjzXPazPlo7b2WO1LvdH', tripStatus: 'atIamyJfP8XDbTfNuPNP' }, 'detail', 'Dropped off'],
    ['an object key gives its id', { tripStatus: { id: 'ppoEFhV1VL98AQhUBInf' } }, 'detail', 'On location'],
    ['a stop arrival with stopNumber 2', { type: 'tripArrivedAtStop', stopNumber: 2 }, 'detail', 'Arrived at stop #2'],
    ['a stop from the waypoint count, rounded', { type: 'tripStatusStop', completedWaypointCount: 1.6 }, 'form', 'Arrived at stop #2'],
    ['a stop without a positive number', { type: 'tripArrivedAtStop', stopNumber: 0 }, 'detail', 'Arrived at stop'],
    ['a departure after a stop', { eventType: 'tripDepartureAfterStop', stopNumber: 1 }, 'detail', 'Start trip after stop #1'],
    ['"Picked up" reads as passenger on board', { tripStatus: 'trip-picked' }, 'detail', 'Passenger on board'],
    ['the detail names any status', { tripStatus: 'res-late' }, 'detail', 'Running late'],
    ['the form names trip statuses only', { tripStatus: 'res-late' }, 'form', 'Res late'],
    ['the detail ignores a status named Unknown', { tripStatus: 'odd' }, 'detail', 'Odd'],
    ['a camel-cased key that is no status', { type: 'driverLeftVehicle' }, 'detail', 'Driver left vehicle'],
    ['hyphens and underscores', { type: 'ARRIVED_at-gate' }, 'detail', 'Arrived at gate'],
    ['no key', {}, 'detail', 'Unknown'],
  ] as const)('labels %s', (_name, log, variant, label) => {
    expect(eventLabel(log, statuses, variant)).toBe(label);
  });

  it.each([
    [{ tripStatus: 'b2UwM5EsIfoOvt9clkoA' }, 'neutral'], [{ tripStatus: 'atIamyJfP8XDbTfNuPNP' }, 'on-way'],
    [{ tripStatus: 'ppoEFhV1VL98AQhUBInf' }, 'on-location'], [{ tripStatus: 'GyMszTAcBIYXgbsv3eLQ' }, 'on-board'],
    [{ type: 'tripArrivedAtStop' }, 'at-stop'], [{ type: 'tripDepartureAfterStop' }, 'on-way'],
    [{ tripStatus: 'EjzXPazPlo7b2WO1LvdH' }, 'dropped-off'], [{ type: 'other' }, 'neutral'],
  ])('styles %j as %s', (log, style) => {
    expect(eventStyle(log)).toBe(style);
  });

  it('writes the time in the trip zone, long and 24-hour', () => {
    expect(timestampText(1765800000, 'America/New_York')).toBe('Monday, December 15, 2025, 7:00 AM (07:00 HS)');
    expect(timestampText(null, 'UTC')).toBe('Pending timestamp');
    expect(timestampText(1765800000, 'Not/AZone')).toMatch(/December 15, 2025/);
  });

  it('reads the reported location from its nestings and the out-of-range alert by precedence', () => {
    expect(eventLocation({ actualLocation: { lat: 40.7, lng: -73.9, name: 'JFK T4' } })).toEqual({ name: 'JFK T4', coordinates: '40.700000, -73.900000' });
    expect(eventLocation({ actualLocation: { location: { latitude: '40.1' }, coordinates: { lon: 2 } }, actualLocationName: 'Gate' }))
      .toEqual({ name: 'Gate', coordinates: '40.100000, 2.000000' });
    expect(eventLocation({ actualLocation: { lat: 1 } })).toEqual({ name: '', coordinates: 'Unavailable' });
    expect(eventAlert({ stopOutOfRange: true, droppedOutOfRange: true })).toBe('Dropoff out of range');
    expect(eventAlert({ stopOutOfRange: true, onLocationOutOfRange: true })).toBe('On location out of range');
    expect(eventAlert({})).toBe('');
  });
});
