import { describe, expect, it, vi } from 'vitest';

const get = vi.fn();
vi.mock('@/core/api', () => ({ api: { get: (...args: unknown[]) => get(...args) } }));

import {
  auditCsvName, bookerKey, bookerOptions, bookingSourceOf, buildAuditCsv, leadingCells, partnerKey, partnerOptions, tlcCells,
  tlcLabels, visibleRows, type BookingSource,
} from './audit-rows';
import { companyTimeZone, quickRanges, rangeBounds, todayIn } from './audit-range';
import { isOperatorAccount, loadTlcTripRecords } from './audit-source';

type Data = Record<string, unknown>;

const partner = (id: string, mirror: Data): Data => ({ id, commercialPartnerMirror: { sourceType: 'commercial_partner', ...mirror } });
const booker = (id: string, extra: Data): Data => ({ id, ...extra });

describe('booking source and keys', () => {
  it.each<[string, Data, BookingSource]>([
    ['plain reservation', {}, 'korvane'],
    ['partner mirror', { commercialPartnerMirror: { sourceType: 'commercial_partner' } }, 'commercial_partner'],
    ['booker mirror', { commercialPartnerMirror: { sourceType: 'driver_owned_customer' } }, 'driver_owned_customer'],
    ['auto-booking request wins over a partner mirror', { commercialPartnerMirror: { sourceType: 'commercial_partner' }, autoBookingRequest: {} }, 'driver_owned_customer'],
  ])('%s', (_name, reservation, source) => {
    expect(bookingSourceOf(reservation)).toBe(source);
  });

  it.each<[string, Data, string]>([
    ['owner and profile', { ownerUid: 'own1', companyProfileId: 'prof1', companyName: 'Metro' }, 'own1:prof1'],
    ['profile only', { companyProfileId: 'prof1', companyName: 'Metro' }, 'prof1'],
    ['owner only, blanks skipped', { ownerUid: 'own1', companyProfileId: '  ', companyName: 'Metro' }, 'own1'],
    ['name when no ids', { companyName: 'Metro' }, 'Metro'],
    ['nothing', {}, ''],
  ])('partner key: %s', (_name, mirror, key) => {
    expect(partnerKey(partner('r', mirror))).toBe(key);
  });

  it.each<[string, Data, string]>([
    ['mirror booker first', { commercialPartnerMirror: { bookerUid: 'b1' }, autoBookingRequest: { requestedByBookerUid: 'b2' }, assignedDriver: { uid: 'd' } }, 'b1'],
    ['requesting booker', { autoBookingRequest: { requestedByBookerUid: 'b2', requestedByDriverUid: 'd2' } }, 'b2'],
    ['requesting driver', { autoBookingRequest: { requestedByDriverUid: 'd2' }, assignedDriver: { uid: 'd' } }, 'd2'],
    ['assigned driver last', { autoBookingRequest: {}, assignedDriver: { uid: 'd' } }, 'd'],
  ])('booker key: %s', (_name, reservation, key) => {
    expect(bookerKey(reservation)).toBe(key);
  });
});

describe('partner and booker options', () => {
  it('tells two partners of the same name apart by profile prefix and owner suffix; a unique name stays plain', () => {
    const options = partnerOptions([
      partner('1', { companyName: 'Metro Black Car', companyProfileId: 'profAAAA1111', ownerUid: 'ownerUid-00001' }),
      partner('2', { companyName: 'Metro Black Car', companyProfileId: 'profBBBB2222', ownerUid: 'ownerUid-00002', applicationId: 'app2' }),
      partner('3', { companyName: 'Atlas Livery', applicationId: 'app3' }),
      partner('4', { companyProfileId: 'nameless' }), // no company name: not offered
      { id: '5', commercialPartnerMirror: { sourceType: 'driver_owned_customer', companyName: 'Booker Co' } },
    ]);
    expect(options.map((o) => [o.key, o.label, o.tooltip])).toEqual([
      ['Atlas Livery', 'Atlas Livery', 'app3'],
      ['ownerUid-00001:profAAAA1111', 'Metro Black Car · profile profAA · owner 00001', 'profAAAA1111 / ownerUid-00001'],
      ['ownerUid-00002:profBBBB2222', 'Metro Black Car · profile profBB · owner 00002', 'profBBBB2222 / ownerUid-00002 / app2'],
    ]);
  });

  it('identity falls back to the application, then the key; a later reservation of a key replaces its data', () => {
    const options = partnerOptions([
      partner('1', { companyName: 'Old name', ownerUid: 'o1', companyProfileId: 'c1' }),
      partner('2', { companyName: 'Same', applicationId: 'app-2' }),
      partner('3', { companyName: 'New name', ownerUid: 'o1', companyProfileId: 'c1' }),
      partner('4', { companyName: 'Same', applicationId: 'app-4', ownerUid: '', companyProfileId: '' }),
      partner('5', { companyName: 'Other', companyProfileId: 'c5' }),
    ]);
    expect(options.map((o) => [o.key, o.identity, o.label])).toEqual([
      ['o1:c1', 'profile c1 · owner o1', 'New name'],
      ['c5', 'profile c5', 'Other'],
      ['Same', 'app-4', 'Same'],
    ]);
  });

  it('names bookers by the assigned driver, else the e-mail, else the key, with the e-mail and key suffix as identity', () => {
    const auto = { autoBookingRequest: {} };
    const options = bookerOptions([
      booker('1', { ...auto, commercialPartnerMirror: { bookerUid: 'booker-uid-AAAAA' }, assignedDriver: { name: 'Ana', lastName: 'Diaz', email: 'ana@x.test' } }),
      booker('2', { ...auto, commercialPartnerMirror: { bookerUid: 'booker-uid-BBBBB' }, assignedDriver: { general: { firstName: 'Ana', lastname: 'Diaz', email: 'ana2@x.test' } } }),
      booker('3', { ...auto, assignedDriver: { uid: 'drv-CCCCC', general: { email: 'solo@x.test' } } }),
      booker('4', { ...auto, autoBookingRequest: { requestedByDriverUid: 'drv-DDDDD' } }),
      booker('5', { ...auto }), // no key: not offered
      { id: '6', assignedDriver: { uid: 'korvane-driver', name: 'Not a booker' } },
    ]);
    expect(options.map((o) => [o.key, o.label, o.tooltip])).toEqual([
      ['booker-uid-AAAAA', 'Ana Diaz · ana@x.test · AAAAA', 'ana@x.test / booker-uid-AAAAA'],
      ['booker-uid-BBBBB', 'Ana Diaz · ana2@x.test · BBBBB', 'ana2@x.test / booker-uid-BBBBB'],
      ['drv-DDDDD', 'drv-DDDDD', 'drv-DDDDD'],
      ['drv-CCCCC', 'solo@x.test', 'solo@x.test / drv-CCCCC'],
    ]);
  });
});

describe('quick ranges and bounds in the company zone', () => {
  // 05:00 UTC on 15 May is still 14 May in Los Angeles and already 15 May in New York.
  const clock = new Date('2026-05-15T05:00:00Z');

  it.each([
    ['America/New_York', '2026-05-15'],
    ['America/Los_Angeles', '2026-05-14'],
  ])('today in %s is %s', (zone, date) => {
    expect(todayIn(zone, clock)).toBe(date);
  });

  it('on 15 May: months end with April, years go back five', () => {
    expect(quickRanges(todayIn('America/New_York', clock)).map((r) => [r.label, r.from, r.to])).toEqual([
      ['Previous month', '2026-04-01', '2026-04-30'],
      ['Previous 3 months', '2026-02-01', '2026-04-30'],
      ['Previous 6 months', '2025-11-01', '2026-04-30'],
      ['Previous 12 months', '2025-05-01', '2026-04-30'],
      ['2025', '2025-01-01', '2025-12-31'],
      ['2024', '2024-01-01', '2024-12-31'],
      ['2023', '2023-01-01', '2023-12-31'],
      ['2022', '2022-01-01', '2022-12-31'],
      ['2021', '2021-01-01', '2021-12-31'],
    ]);
  });

  it.each([
    ['2026-01-10', 'Previous month', '2025-12-01', '2025-12-31'],
    ['2024-03-15', 'Previous month', '2024-02-01', '2024-02-29'],
    ['2026-01-10', 'Previous 12 months', '2025-01-01', '2025-12-31'],
  ])('on %s %s is %s to %s', (today, label, from, to) => {
    expect(quickRanges(today).find((r) => r.label === label)).toEqual({ label, from, to });
  });

  it.each([
    ['America/Los_Angeles', 'a plain day', '2026-05-14', '2026-05-14T07:00:00Z', '2026-05-15T06:59:59Z'],
    ['America/Los_Angeles', 'spring forward', '2026-03-08', '2026-03-08T08:00:00Z', '2026-03-09T06:59:59Z'],
    ['America/Los_Angeles', 'fall back', '2026-11-01', '2026-11-01T07:00:00Z', '2026-11-02T07:59:59Z'],
    // The first guess lands after the change; only the second correction comes back before it.
    ['Pacific/Auckland', 'the day before clocks go back', '2026-04-04', '2026-04-03T11:00:00Z', '2026-04-04T10:59:59Z'],
  ])('%s on %s: local midnight to 23:59:59', (zone, _name, day, start, end) => {
    expect(rangeBounds(day, day, zone)).toEqual({ from: Date.parse(start) / 1000, to: Date.parse(end) / 1000 });
  });

  it.each([['2026-05-02', '2026-05-01'], ['', '2026-05-01'], ['2026-02-30', '2026-03-01']])('no bounds for %s to %s', (from, to) => {
    expect(rangeBounds(from, to, 'UTC')).toBeNull();
  });

  it.each([
    [[{ timeZone: 'America/Chicago', timezone: 'Europe/Paris' }], 'America/Chicago'],
    [[{ timezone: 'Europe/Paris' }], 'Europe/Paris'],
    [[{ timeZone: 'Not/AZone' }], Intl.DateTimeFormat().resolvedOptions().timeZone],
  ])('company zone of %j', (profiles, zone) => {
    expect(companyTimeZone(profiles)).toBe(zone);
  });
});

describe('visible rows and cells', () => {
  const rows: Data[] = [
    { id: 'k1' },
    partner('p1', { companyName: 'A', ownerUid: 'o1', companyProfileId: 'c1' }),
    partner('p2', { companyName: 'B', ownerUid: 'o2', companyProfileId: 'c2' }),
    { id: 'b1', autoBookingRequest: { requestedByBookerUid: 'u1' } },
    { id: 'b2', autoBookingRequest: { requestedByBookerUid: 'u2' } },
  ];
  const ids = (filter: Parameters<typeof visibleRows>[1]) => visibleRows(rows, filter).map((r) => r.id);
  const all: BookingSource[] = ['korvane', 'commercial_partner', 'driver_owned_customer'];

  it.each<[string, Parameters<typeof visibleRows>[1], string[]]>([
    ['everything', { sources: all, partners: [], bookers: [] }, ['k1', 'p1', 'p2', 'b1', 'b2']],
    ['customer booking support unchecked', { sources: ['korvane', 'commercial_partner'], partners: [], bookers: [] }, ['k1', 'p1', 'p2']],
    ['one partner keeps the other sources', { sources: all, partners: ['o2:c2'], bookers: [] }, ['k1', 'p2', 'b1', 'b2']],
    ['one booker keeps the other sources', { sources: all, partners: [], bookers: ['u1'] }, ['k1', 'p1', 'p2', 'b1']],
    ['partner chosen but its source unchecked', { sources: ['korvane'], partners: ['o1:c1'], bookers: ['u1'] }, ['k1']],
    ['no source', { sources: [], partners: [], bookers: [] }, []],
  ])('%s', (_name, filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });

  it('shows 0 as 0 and missing, null or empty members as a dash; the reservation falls back to the id', () => {
    const row = { id: 'res-9', reportTlcRow: { dispatching_base_number: 'B01234', pickup_date: '', pickup_time: null, congestion_zone_flag: 0 } };
    const cells = tlcCells(row);
    expect(cells).toHaveLength(26);
    expect([cells[0], cells[1], cells[2], cells[3], cells[tlcLabels.indexOf('congestion_zone_flag')]]).toEqual(['B01234', '—', '—', '—', '0']);
    expect(leadingCells(row)).toEqual(['KORVANE', '—', 'res-9']);
    expect(leadingCells({ readableId: 'R-1', ...partner('x', { companyName: 'A' }) })).toEqual(['Commercial partners', 'A', 'R-1']);
  });
});

describe('CSV files', () => {
  const rows: Data[] = [
    { id: 'r1', readableId: 'R-1', reportTlcRow: { dispatching_base_number: 'B01234', pickup_location_name: 'Say "hi"', pickup_longitude: '-74.00600' } },
    { ...partner('r2', { companyName: '=HYPERLINK("x")' }), reportTlcRow: { dispatching_base_number: '@SUM(A1)' } },
  ];

  it('clean: byte-order mark, the 26 labels, one CRLF-separated line per row, every cell quoted', () => {
    const text = buildAuditCsv(rows, 'clean');
    expect(text.startsWith('\uFEFF"dispatching_base_number","pickup_date",')).toBe(true);
    const lines = text.slice(1).split('\r\n');
    expect(lines).toHaveLength(3);
    expect(text.slice(1).replaceAll('\r\n', '')).not.toMatch(/[\r\n]/);
    expect(lines[0].split(',')).toHaveLength(26);
    expect(lines[1]).toContain('"Say ""hi"""');
    expect(lines[1]).toContain('"-74.00600"');
  });

  it('complete: the three leading columns first; formula-like cells are guarded', () => {
    const lines = buildAuditCsv(rows, 'complete').slice(1).split('\r\n');
    expect(lines[0].startsWith('"Booking source","Partner / company","Reservation","dispatching_base_number"')).toBe(true);
    expect(lines[1].startsWith('"KORVANE","—","R-1","B01234"')).toBe(true);
    expect(lines[2].startsWith(`"Commercial partners","'=HYPERLINK(""x"")","r2","'@SUM(A1)"`)).toBe(true);
  });

  it.each([
    ['complete', 'tlc-trip-records-2026-04-01-to-2026-04-30.csv'],
    ['clean', 'tlc-trip-records-clean-2026-04-01-to-2026-04-30.csv'],
  ] as const)('%s file name', (variant, name) => {
    expect(auditCsvName('2026-04-01', '2026-04-30', variant)).toBe(name);
  });
});

describe('operator source', () => {
  it.each([
    [' Operator@Korvane.test ', true],
    ['admin@demo.tessaro.test', false],
    ['', false],
    [null, false],
  ])('%j is the operator: %s', (email, expected) => {
    expect(isOperatorAccount(email, 'operator@korvane.test')).toBe(expected);
  });

  it('asks for the TLC report between the bounds and keeps only record entries', async () => {
    get.mockResolvedValueOnce({ reservations: [{ id: 'a' }, null, 'x', { id: 'b' }] });
    expect(await loadTlcTripRecords({ from: 10, to: 20 })).toEqual([{ id: 'a' }, { id: 'b' }]);
    expect(get).toHaveBeenCalledWith('admin/commercial-partner-reservations', { from: 10, to: 20, tlcReport: true });
    get.mockResolvedValueOnce({});
    expect(await loadTlcTripRecords({ from: 10, to: 20 })).toEqual([]);
  });
});
