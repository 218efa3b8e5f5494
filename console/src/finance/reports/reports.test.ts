import { describe, expect, it } from 'vitest';
import { documentFields } from '@/finance/report-fields';
import { tlcColumns } from '@/finance/tlc-fields';
import { presetDates, rangeBounds, companyTimeZone } from './range';
import { bookingSource, bookerOptions, filterBySource, partnerOptions } from './sources';
import { assignedOffer, createdAtMillis, loadCompanyReservations, mapLimited, stampRequestTime } from './runs';
import { dedupeColumns, exportName, moveColumn, nextSort, pageOf, resultSet, totalsRow } from './pipeline';
import { browserGroups, groupOf } from './columns';
import { applyPreset, configOf, operatorPresetId, presetList, savedPreset, type StudioState } from './presets';

const iso = (seconds: number) => new Date(seconds * 1000).toISOString();

describe('range bounds in the company zone', () => {
  it.each([
    // "Today" at 23:30 in Los Angeles is still the local day, already the next one in UTC.
    ['today at 23:30 in Los Angeles', 'America/Los_Angeles', Date.parse('2026-03-11T06:30:00Z'), 'today', '2026-03-10T07:00:00.000Z', '2026-03-11T06:59:59.000Z'],
    ['yesterday in Tokyo', 'Asia/Tokyo', Date.parse('2026-01-01T16:00:00Z'), 'yesterday', '2025-12-31T15:00:00.000Z', '2026-01-01T14:59:59.000Z'],
    ['this month in New York, 31 days', 'America/New_York', Date.parse('2026-03-15T12:00:00Z'), 'thisMonth', '2026-03-01T05:00:00.000Z', '2026-04-01T03:59:59.000Z'],
  ])('%s', (_name, zone, now, preset, start, end) => {
    const dates = presetDates(preset as 'today', zone, now)!;
    const bounds = rangeBounds(dates.from, dates.to, zone)!;
    expect([iso(bounds.from), iso(bounds.to)]).toEqual([start, end]);
  });

  it.each([
    // Spring forward (8 March 2026) and fall back (1 November 2026): local midnight and 23:59:59 at both ends.
    ['across spring forward', 'America/Los_Angeles', '2026-03-07', '2026-03-09', '2026-03-07T08:00:00.000Z', '2026-03-10T06:59:59.000Z'],
    ['across fall back', 'America/Los_Angeles', '2026-10-31', '2026-11-02', '2026-10-31T07:00:00.000Z', '2026-11-03T07:59:59.000Z'],
    ['the day of spring forward alone', 'America/New_York', '2026-03-08', '2026-03-08', '2026-03-08T05:00:00.000Z', '2026-03-09T03:59:59.000Z'],
    // Far from UTC the first guess lands on the other side of the change: the second correction fixes it.
    ['Sydney across fall back', 'Australia/Sydney', '2026-04-05', '2026-04-05', '2026-04-04T13:00:00.000Z', '2026-04-05T13:59:59.000Z'],
    ['Sydney across spring forward', 'Australia/Sydney', '2026-10-04', '2026-10-04', '2026-10-03T14:00:00.000Z', '2026-10-04T12:59:59.000Z'],
    ['the day of fall back alone', 'Europe/London', '2026-10-25', '2026-10-25', '2026-10-24T23:00:00.000Z', '2026-10-25T23:59:59.000Z'],
  ])('%s', (_name, zone, from, to, start, end) => {
    const bounds = rangeBounds(from, to, zone)!;
    expect([iso(bounds.from), iso(bounds.to)]).toEqual([start, end]);
  });

  it.each([['', '2026-03-01'], ['2026-03-02', '2026-03-01'], ['2026-02-30', '2026-03-01']])('no range for %j to %j', (from, to) => {
    expect(rangeBounds(from, to, 'UTC')).toBeNull();
  });

  it('presets count back from today in the zone', () => {
    const now = Date.parse('2026-03-01T03:00:00Z'); // still 28 February in Los Angeles
    const zone = 'America/Los_Angeles';
    expect(presetDates('last7', zone, now)).toEqual({ from: '2026-02-22', to: '2026-02-28' });
    expect(presetDates('last30', zone, now)).toEqual({ from: '2026-01-30', to: '2026-02-28' });
    expect(presetDates('next7', zone, now)).toEqual({ from: '2026-02-28', to: '2026-03-06' });
    expect(presetDates('thisMonth', zone, now)).toEqual({ from: '2026-02-01', to: '2026-02-28' });
    expect(presetDates('custom', zone, now)).toBeNull();
  });

  it('takes the first profile zone, else timezone, else a valid fallback', () => {
    expect(companyTimeZone([{ timeZone: 'Asia/Tokyo' }, { timeZone: 'UTC' }])).toBe('Asia/Tokyo');
    expect(companyTimeZone([{ timezone: 'Europe/Paris' }])).toBe('Europe/Paris');
    expect(companyTimeZone([{ timeZone: 'Not/AZone' }])).not.toBe('Not/AZone');
  });
});

describe('assigned offer', () => {
  const names: Record<string, string> = { s1: 'Assigned', s2: 'On hold', s3: 'Declined' };
  const name = (id: unknown) => names[String(id)] ?? String(id);
  it.each([
    ['two "Assigned" offers: the later assignment', [
      { id: 'a', status: 's1', timeline: [{ status: 's1', timestamp: 1_700_000_500 }] },
      { id: 'b', status: 's1', timeline: [{ status: 's3', timestamp: 1_700_009_000 }, { status: 's1', timestamp: 1_700_000_900 }] },
    ], 'b'],
    ['milliseconds against seconds', [
      { id: 'a', status: 's2', timestamp: 1_700_000_900 },
      { id: 'b', status: 's1', timestamp: 1_700_000_800_000 },
    ], 'a'],
    ['digit texts are seconds', [
      { id: 'a', status: 's1', timestamp: '1700000100' },
      { id: 'b', status: 's1', timestamp: 1_700_000_000 },
    ], 'a'],
    ['selected when none is assigned', [{ id: 'a', status: 's3' }, { id: 'b', status: 's3', selected: true }], 'b'],
    ['none', [{ id: 'a', status: 's3' }], null],
  ])('%s', (_name, offers, expected) => {
    expect(assignedOffer(offers, name)?.id ?? null).toBe(expected);
  });

  it('enriches at most the given number at once and keeps a failed one unenriched', async () => {
    let running = 0;
    let peak = 0;
    const slow = async <T>(value: T, counted = false) => {
      if (counted) running += 1;
      peak = Math.max(peak, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      if (counted) running -= 1;
      return value;
    };
    const reservations = Array.from({ length: 30 }, (_, n) => ({ id: `r${n}` }));
    const loaded = await loadCompanyReservations({
      listReservations: async () => reservations,
      listOffers: (id) => (id === 'r3' ? Promise.reject(new Error('gone')) : slow([{ id: `o-${id}`, status: 's1' }], true)),
      listJobLogs: (id) => slow([{ id: `log-${id}` }]),
    }, 0, 1, name);
    expect(peak).toBe(8);
    expect(loaded.map((r) => r.id)).toEqual(reservations.map((r) => r.id));
    expect(loaded[3]).toEqual({ id: 'r3' });
    expect(loaded[4]).toMatchObject({ reportAssignedOffer: { id: 'o-r4' }, reportJobLogs: [{ id: 'log-r4' }] });
    let concurrent = 0;
    let most = 0;
    await mapLimited(Array.from({ length: 20 }), 8, async () => {
      concurrent += 1;
      most = Math.max(most, concurrent);
      await new Promise((resolve) => setTimeout(resolve, 1));
      concurrent -= 1;
    });
    expect(most).toBe(8);
  });
});

describe('operator rows', () => {
  it.each([
    [{ seconds: 1_767_225_600 }],
    [{ _seconds: 1_767_225_600 }],
    [1_767_225_600],
    [1_767_225_600_000],
    ['1767225600'],
    ['2026-01-01T00:00:00Z'],
    [new Date(1_767_225_600_000)],
  ])('createdAt %j gives the New York request date and time', (createdAt) => {
    expect(stampRequestTime({ createdAt }).reportTlcRow).toEqual({ request_date: '12-31-2025', request_time: '19:00:00' });
  });

  it('keeps a filled request time and skips an unparsable createdAt', () => {
    expect(stampRequestTime({ createdAt: 1_767_225_600, reportTlcRow: { request_date: '12-31-2025', request_time: '' } }).reportTlcRow)
      .toEqual({ request_date: '12-31-2025', request_time: '19:00:00' });
    expect(stampRequestTime({ createdAt: { seconds: 0 } })).toEqual({ createdAt: { seconds: 0 } });
    expect(createdAtMillis('soon')).toBeNull();
  });
});

describe('booking sources', () => {
  const rows = [
    { id: 'k' },
    { id: 'p1', commercialPartnerMirror: { sourceType: 'commercial_partner', companyProfileId: 'cp1' } },
    { id: 'p2', commercialPartnerMirror: { sourceType: 'commercial_partner', companyProfileId: 'cp2' } },
    { id: 'b1', commercialPartnerMirror: { sourceType: 'driver_owned_customer', bookerUid: 'u1' } },
    { id: 'b2', autoBookingRequest: { requestedByBookerUid: 'u2' }, commercialPartnerMirror: { bookerUid: 'u2' } },
  ];
  it.each([
    ['all', [], ['k', 'p1', 'p2', 'b1', 'b2']],
    ['korvane', [], ['k']],
    ['commercial_partner', ['cp2'], ['p2']],
    ['driver_owned_customer', [], ['b1', 'b2']],
    ['driver_owned_customer', ['u1'], ['b1']],
  ])('%s with %j', (source, entities, ids) => {
    expect(filterBySource(rows, source, entities).map((r) => r.id)).toEqual(ids);
  });
  it('reads the mirror before the request', () => {
    expect(rows.map(bookingSource)).toEqual(['korvane', 'commercial_partner', 'commercial_partner', 'driver_owned_customer', 'driver_owned_customer']);
  });
  it('lists approved partners by name and bookers with their ids', () => {
    const applications = [
      { id: 'a1', status: 'approved', applicationType: 'company', companyProfileId: 'cp2', companyProfileName: 'Zed Cars' },
      { id: 'a2', status: 'approved', applicationType: 'company', applicantName: 'Acme' },
      { id: 'a3', status: 'pending', applicationType: 'company', companyProfileName: 'Later' },
      { id: 'a4', status: 'approved', applicationType: 'driver_booking', driverUid: 'u1', driverEmail: 'd@x.test' },
      { id: 'a5', status: 'approved', applicationType: 'driver_booking', ownerUid: 'u2' },
    ];
    expect(partnerOptions(applications)).toEqual([{ id: 'a2', name: 'Acme' }, { id: 'cp2', name: 'Zed Cars' }]);
    expect(bookerOptions(applications)).toEqual([{ id: 'u1', name: 'd@x.test' }, { id: 'u2', name: 'Booker' }]);
  });
});

describe('result pipeline', () => {
  const rows = [
    { id: 'a', readableId: 3, price: 10.1, client: { name: 'Ann' }, commercialPartnerMirror: { sourceType: 'commercial_partner', companyProfileId: 'cp1' } },
    { id: 'b', readableId: 1, price: 20.2, client: { name: 'Bob' } },
    { id: 'c', readableId: 2, price: 'n/a', client: { name: 'Ann' } },
  ];
  const base = {
    rules: [], matchMode: 'all' as const, metadata: new Map(), operator: true, sourceFilter: 'all', entityFilters: [], search: '',
    columns: [{ path: 'report.readableId', label: '#' }, { path: 'client.name', label: 'Client' }], sortBy: 'report.readableId', sortDirection: 'asc' as const, context: {},
  };
  it.each([
    ['sorted', {}, ['b', 'c', 'a']],
    ['rule then search then sort', { rules: [{ id: 'r', field: 'client.name', operator: 'equals', value: 'ann' }], search: 'ann', sortDirection: 'desc' as const }, ['a', 'c']],
    ['search reads only the selected columns', { search: 'commercial' }, []],
    ['source applies to the operator', { sourceFilter: 'korvane' }, ['b', 'c']],
    ['source is ignored for others', { sourceFilter: 'korvane', operator: false }, ['b', 'c', 'a']],
  ])('%s', (_name, change, ids) => {
    expect(resultSet(rows, { ...base, ...change }).map((r) => r.id)).toEqual(ids);
  });

  it('totals money columns over the whole set, "Total" under a first column that is not money', () => {
    expect(totalsRow(rows, [{ path: 'client.name', label: 'Client' }, { path: 'report.price', label: 'Price' }], {})).toEqual(['Total', '30.30']);
    expect(totalsRow([{ transactions: [{ amount: 0.1 }, { amount: 0.2 }, { amount: 'x' }] }], [{ path: 'transactions[].amount', label: 'Transaction amount' }], {}))
      .toEqual(['0.30']);
    expect(totalsRow(rows, [{ path: 'client.name', label: 'Client' }], {})).toBeNull();
  });

  it('dedupes columns, first wins, labels from the catalogue', () => {
    expect(dedupeColumns([{ path: 'day', label: 'A' }, { path: 'day', label: 'B' }, { path: 'report.price' }, { path: '' }]))
      .toEqual([{ path: 'day', label: 'A' }, { path: 'report.price', label: 'Price' }]);
  });

  it('pages, moves columns and flips the sort', () => {
    expect(pageOf([1, 2, 3, 4, 5], 9, 2)).toEqual({ rows: [5], page: 3, pages: 3, first: 5, last: 5 });
    expect(moveColumn(['a', 'b', 'c', 'd'], 0, 2)).toEqual(['b', 'c', 'a', 'd']);
    expect(moveColumn(['a', 'b', 'c', 'd'], 3, 1)).toEqual(['a', 'd', 'b', 'c']);
    expect(nextSort({ sortBy: 'day', sortDirection: 'asc' }, 'day')).toEqual({ sortBy: 'day', sortDirection: 'desc' });
    expect(nextSort({ sortBy: 'day', sortDirection: 'desc' }, 'id')).toEqual({ sortBy: 'id', sortDirection: 'asc' });
  });

  it.each([
    ['builtin:tlc-report', '2026-03-01', '2026-03-31', 'csv', 'tlc-trip-records-20260301-20260331.csv'],
    ['', '2026-03-01', '2026-03-31', 'pdf', 'reservations-report-20260301-20260331.pdf'],
    ['saved-id', '2025-12-31', '2026-01-01', 'csv', 'reservations-report-20251231-20260101.csv'],
  ])('export name of %j', (preset, from, to, extension, name) => {
    expect(exportName(preset, from, to, extension as 'csv')).toBe(name);
  });
});

describe('column groups', () => {
  it.each([
    ['report.assignedOfferName', 'dispatchment'], ['reportAssignedOffer.tlc.number', 'dispatchment'], ['flightPack.number', 'flight'],
    ['client.email', 'client'], ['report.companyProfileName', 'company'], ['vehicleType.type', 'service'], ['pu.description', 'route'],
    ['report.pickupWindow', 'route'], ['report.tripStatus', 'status'], ['ratesPack.subtotals.amount', 'pricing'], ['passengers[].email', 'passengers'],
    ['transactions[].status', 'transactions'], ['readableId', 'schedule'], ['report.scheduledDate', 'schedule'], ['notes', 'other'],
  ])('%s → %s', (path, group) => {
    expect(groupOf({ path })).toBe(group);
  });
  it('prefers the category; derived leftovers are computed', () => {
    expect(groupOf({ path: 'client.email', category: 'tlc' })).toBe('tlc');
    expect(groupOf({ path: 'report.something', derived: true })).toBe('computed');
  });
  it('groups the catalogue in the fixed order, sorted by label, searched by label or path', () => {
    const fields = documentFields.map((f) => ({ ...f, sample: undefined }));
    const groups = browserGroups(fields, '');
    expect(groups[0].key).toBe('schedule');
    expect(groups.at(-1)!.key).toBe('other');
    const labels = groups[0].fields.map((f) => f.label);
    expect(labels).toEqual([...labels].sort((a, b) => a.localeCompare(b)));
    expect(browserGroups(fields, 'PU.FORMATTED').flatMap((g) => g.fields.map((f) => f.path))).toEqual(['pu.formatted_address']);
  });
});

describe('presets', () => {
  const state: StudioState = {
    datePreset: 'last7', from: '2026-03-01', to: '2026-03-07', filterMode: 'any', sourceFilter: 'korvane', sourceEntityFilters: ['x'],
    rules: [{ id: 'report-rule-1', field: 'client.name', operator: 'contains', value: 'ann' }],
    columns: [{ path: 'day', label: 'Day' }], sortBy: 'day', sortDirection: 'desc', resultSearch: 'q', pageSize: 50,
  };
  const dateOf = (ms: number) => new Date(ms).toISOString().slice(0, 10);

  it('orders the TLC preset, the operator preset, then saved ones newest first and by name', () => {
    const saved = [savedPreset('old', { name: 'Old', updatedAt: { seconds: 10 } }), savedPreset('b', { name: 'B', updatedAt: 20_000 }),
      savedPreset('a', { name: 'A', updatedAt: '20000' })];
    expect(presetList(saved, true).map((p) => p.id)).toEqual(['builtin:tlc-report', operatorPresetId, 'a', 'b', 'old']);
    expect(presetList(saved, false).map((p) => p.id)).toEqual(['builtin:tlc-report', 'a', 'b', 'old']);
  });

  it('round trips a saved preset with its stored range', () => {
    const config = configOf(state, { from: Date.parse('2026-03-01T00:00:00Z') / 1000, to: Date.parse('2026-03-07T23:59:59Z') / 1000 });
    const other: StudioState = { ...state, datePreset: 'today', from: '2026-05-01', to: '2026-05-01', rules: [], columns: [], pageSize: 25 };
    const loaded = applyPreset(savedPreset('p', { name: 'Mine', config: JSON.parse(JSON.stringify(config)) }), other, false, dateOf)!;
    expect({ ...loaded, rules: loaded.rules.map(({ field, operator, value }) => ({ field, operator, value })) })
      .toEqual({ ...state, rules: [{ field: 'client.name', operator: 'contains', value: 'ann' }] });
  });

  it('the TLC preset keeps the dates; repeated columns show once; the operator preset needs the operator', () => {
    const tlc = presetList([], true)[0];
    const loaded = applyPreset(tlc, state, false, dateOf)!;
    expect([loaded.datePreset, loaded.from, loaded.to]).toEqual(['last7', '2026-03-01', '2026-03-07']);
    expect(loaded.columns.map((c) => c.label)).toEqual(tlcColumns.map((c) => c.label));
    expect(applyPreset(presetList([], true)[1], state, false, dateOf)).toBeNull();
    const twice = applyPreset(savedPreset('d', { config: { columns: [{ path: 'day', label: 'Day' }, { path: 'day', label: 'Again' }] } }), state, false, dateOf)!;
    expect(twice.columns).toEqual([{ path: 'day', label: 'Day' }]);
    expect(twice.datePreset).toBe('custom');
  });
});
