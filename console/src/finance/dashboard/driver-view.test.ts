import { describe, expect, it } from 'vitest';
import {
  clampPage, driverColors, driverTimeText, driverView, driverViews, headerCount, lastUpdateText, pageOf, rangeText,
  routeStops, searchDrivers, sortDrivers, type DriverView,
} from './driver-view';

describe('driver view', () => {
  it.each([
    ['on the record', { uid: 'a', lat: 40.7, lng: -74 }, { lat: 40.7, lng: -74 }],
    ['latitude/longitude under position', { uid: 'a', position: { latitude: 40.7, longitude: -74 } }, { lat: 40.7, lng: -74 }],
    ['_lat/_long under geopoint', { uid: 'a', geopoint: { _lat: 40.7, _long: -74 } }, { lat: 40.7, lng: -74 }],
    ['lon under coordinates as text', { uid: 'a', coordinates: { lat: '40.7', lon: '-74' } }, { lat: 40.7, lng: -74 }],
    ['0,0 on the record, a real one under location', { uid: 'a', lat: 0, lng: 0, location: { lat: 1, lng: 2 } }, { lat: 1, lng: 2 }],
    ['0,0 only', { uid: 'a', lat: 0, lng: 0 }, null],
    ['within a millionth of 0,0', { uid: 'a', lat: 0.0000009, lng: -0.0000009 }, null],
    ['just off 0,0 is a place', { uid: 'a', lat: 0.000002, lng: 0 }, { lat: 0.000002, lng: 0 }],
    ['latitude only', { uid: 'a', position: { lat: 40.7 } }, null],
    ['not finite', { uid: 'a', lat: Number.NaN, lng: 3 }, null],
  ])('position %s', (_name, record, expected) => {
    expect(driverView(record)?.position).toEqual(expected);
  });

  it.each([
    ['seconds just under 1e12', { updatedAt: 999_999_999_999 }, 999_999_999_999_000],
    ['milliseconds just over 1e12', { updatedAt: 1_000_000_000_001 }, 1_000_000_000_001],
    ['seconds', { timestamp: 1_765_000_000 }, 1_765_000_000_000],
    ['a {seconds} record', { sharedAt: { seconds: 1_765_000_000 } }, 1_765_000_000_000],
    ['a {_seconds} record', { lastSeenAt: { _seconds: 1_765_000_000 } }, 1_765_000_000_000],
    ['a timestamp', { updatedAt: { toMillis: () => 1_765_000_000_123 } }, 1_765_000_000_123],
    ['date text', { updatedAt: '2026-12-15T12:00:00Z' }, Date.parse('2026-12-15T12:00:00Z')],
    ['updatedAtMillis first', { updatedAtMillis: 1_765_000_000_999, updatedAt: 5 }, 1_765_000_000_999],
    ['negative', { updatedAt: -5 }, 0],
    ['none', {}, 0],
  ])('time %s', (_name, fields, expected) => {
    expect(driverView({ uid: 'a', ...fields })?.updated).toBe(expected);
  });

  it.each([
    ['stale red whatever its marker colour', { liveLocationStatus: 'stale', markerColor: 'green' }, driverColors.red],
    ['missing grey', { liveLocationStatus: 'MISSING', markerColor: 'red' }, driverColors.missing],
    ['no status and not shared is missing', { markerColor: 'orange' }, driverColors.missing],
    ['sharing by marker colour', { liveLocationStatus: 'sharing', markerColor: 'Yellow' }, driverColors.yellow],
    ['shared flag, orange', { shared: true, markerColor: 'orange' }, driverColors.orange],
    ['sharing, unknown colour green', { liveLocationStatus: 'sharing', markerColor: 'blue' }, driverColors.green],
  ])('colour: %s', (_name, fields, expected) => {
    expect(driverView({ uid: 'a', ...fields })?.color).toBe(expected);
  });

  it('derives key, name, initials, detail and job; drops records with no identity', () => {
    expect(driverView({ displayName: 'Nobody' })).toBeNull();
    const table: Array<[Record<string, unknown>, Partial<DriverView> & { job?: string; profile?: string }]> = [
      [{ id: 'd1', firstName: 'ana', lastName: 'lima' }, { key: 'd1', name: 'ana lima', initials: 'AL', detail: 'Location sharing off' }],
      [{ email: 'x@y.z' }, { key: 'x@y.z', name: 'x@y.z', initials: 'X', detail: 'x@y.z' }],
      [{ uid: 'u', lat: 40.71234, lng: -74.00567 }, { name: 'Driver', initials: 'DR', detail: '40.7123, -74.0057' }],
      [{ uid: 'u', name: 'Bo', email: 'b@x', address: '1 Main St' }, { placeLabel: '1 Main St', detail: '1 Main St' }],
      [{ uid: 'u', displayName: 'Cy Dee Eff', activeJob: { id: 'r1', readableId: '1042', tripStatus: { name: ' On route ' }, companyProfileName: 'Metro' } },
        { initials: 'CD', detail: 'Reservation #1042 · On route', job: 'Reservation #1042 · On route', profile: 'Profile: Metro' }],
      [{ uid: 'u', activeJob: { readableId: '7' } }, { job: undefined }],
    ];
    for (const [record, expected] of table) {
      const view = driverView(record)!;
      const { job, profile, ...rest } = expected;
      expect(view).toMatchObject(rest);
      if ('job' in expected) expect(view.activeJob?.label).toBe(job);
      if (profile) expect(view.activeJob?.profileLabel).toBe(profile);
    }
  });

  it('uses the reverse-geocoded address of the position rounded to four decimals', () => {
    const geocoded = new Map([['40.7128,-74.0060', 'City Hall']]);
    expect(driverView({ uid: 'u', lat: 40.71281, lng: -74.00601 }, geocoded)?.placeLabel).toBe('City Hall');
    expect(driverView({ uid: 'u', lat: 40.71281, lng: -74.00601, placeLabel: 'Own' }, geocoded)?.placeLabel).toBe('Own');
  });

  it('status and sharing', () => {
    expect(driverView({ uid: 'a', shared: true })).toMatchObject({ status: 'sharing', sharing: true });
    expect(driverView({ uid: 'a', liveLocationStatus: 'Stale', sharing: true })).toMatchObject({ status: 'stale', sharing: true });
    expect(driverView({ uid: 'a', liveLocationStatus: 'stale', sharing: 'yes' })).toMatchObject({ sharing: false });
  });
});

describe('driver order, search and pages', () => {
  const views = driverViews([
    { uid: 'old', name: 'Zed', liveLocationStatus: 'sharing', updatedAt: 1000 },
    { uid: 'job', name: 'Yan', liveLocationStatus: 'stale', activeJob: { id: 'r' } },
    { uid: 'off', name: 'Abe', updatedAt: 9000 },
    { uid: 'new', name: 'Max', email: 'max@fleet.test', liveLocationStatus: 'sharing', updatedAt: 5000 },
    { uid: 'tie', name: 'Ann', liveLocationStatus: 'sharing', updatedAt: 5000 },
    { uid: 'six', name: 'Six' },
  ]);

  it('puts active jobs first, then sharing, then the freshest, then by name', () => {
    expect(sortDrivers(views).map((v) => v.key)).toEqual(['job', 'tie', 'new', 'old', 'off', 'six']);
  });

  it('searches the name and e-mail, case-insensitively', () => {
    expect(searchDrivers(views, ' MAX@').map((v) => v.key)).toEqual(['new']);
    expect(searchDrivers(views, 'an').map((v) => v.key)).toEqual(['job', 'tie']);
  });

  it('pages of five with their range text', () => {
    expect(pageOf(views, 2).map((v) => v.key)).toEqual(['six']);
    expect(pageOf(views, 9).map((v) => v.key)).toEqual(['six']);
    expect(clampPage(3, 6)).toBe(2);
    expect(rangeText(1, 6)).toBe('1–5 of 6');
    expect(rangeText(2, 6)).toBe('6–6 of 6');
    expect(rangeText(1, 0)).toBe('0 drivers');
    expect(headerCount(views)).toBe('3 / 6 linked drivers');
    expect(headerCount(views.slice(0, 1))).toBe('1 / 1 linked driver');
  });
});

describe('age texts', () => {
  const now = 1_800_000_000_000;
  const s = 1000;
  const m = 60 * s;
  const h = 60 * m;
  it.each([
    [0, 'Waiting for first update'],
    [now - 9_999, 'Updated just now'],
    [now - 10 * s, 'Updated 10s ago'],
    [now - 59_999, 'Updated 59s ago'],
    [now - m, 'Updated 1m ago'],
    [now - 3 * h, 'Updated 180m ago'],
  ])('last load at %i: %s', (at, expected) => {
    expect(lastUpdateText(at, now)).toBe(expected);
  });

  it.each([
    [{ updated: 0, status: 'missing', sharing: false }, 'No shared location received yet'],
    [{ updated: 0, status: 'sharing', sharing: true }, 'Location time unavailable'],
    [{ updated: now - 59 * s, status: 'sharing', sharing: true }, 'Updated just now'],
    [{ updated: now + 5 * s, status: 'sharing', sharing: true }, 'Updated just now'],
    [{ updated: now - m, status: 'sharing', sharing: true }, 'Updated 1m ago'],
    [{ updated: now - h + 1, status: 'sharing', sharing: true }, 'Updated 59m ago'],
    [{ updated: now - h, status: 'sharing', sharing: true }, 'Last shared 1h ago'],
    [{ updated: now - 30 * s, status: 'stale', sharing: false }, 'Last shared 0m ago'],
    [{ updated: now - 59 * m, status: 'stale', sharing: false }, 'Last shared 59m ago'],
    [{ updated: now - 24 * h + 1, status: 'stale', sharing: false }, 'Last shared 23h ago'],
    [{ updated: now - 24 * h, status: 'stale', sharing: false }, 'Last shared 1d ago'],
  ])('driver %o: %s', (view, expected) => {
    expect(driverTimeText(view, now)).toBe(expected);
  });
});

describe('active route stops', () => {
  it('labels pickup, stops and drop-off that have positions', () => {
    const view = driverView({
      uid: 'u',
      activeJob: {
        id: 'r',
        pu: { coordinates: { lat: 40.64, lng: -73.78 } },
        waypoints: [{ coordinates: { lat: 40.75, lng: -73.98 } }, { description: 'no position' }, { lat: 40.7, lng: -74 }],
        do: { coordinates: { lat: 40.77, lng: -73.87 } },
      },
    });
    expect(routeStops(view!.activeJob).map((stop) => stop.label)).toEqual(['PU', 'W1', 'W3', 'DO']);
    expect(routeStops(null)).toEqual([]);
  });
});
