import { describe, expect, it } from 'vitest';
import { buildListQuery, initialFilters, parseStoredFilters, presetRange, querySummary, type ReservationFilters } from './filters';

const user = { uid: 'company-1', activeRole: 'company-admin', email: 'admin@example.test' };

describe('date presets', () => {
  // Local dates: 2024-06-05 is a Wednesday, 2024-06-09 a Sunday, 2024-02-29 a leap day (Thursday).
  const wednesday = new Date(2024, 5, 5, 15, 30);
  const sunday = new Date(2024, 5, 9, 23, 59);
  const leapDay = new Date(2024, 1, 29, 8, 0);
  const newYear = new Date(2025, 0, 1, 0, 0);
  it.each([
    [wednesday, 'today', '2024-06-05', '2024-06-05'],
    [wednesday, 'yesterday', '2024-06-04', '2024-06-04'],
    [wednesday, 'tomorrow', '2024-06-06', '2024-06-06'],
    [wednesday, 'upcoming', '2024-06-05', '2025-06-05'],
    [wednesday, 'this-week', '2024-06-03', '2024-06-09'],
    [wednesday, 'last-week', '2024-05-27', '2024-06-02'],
    [wednesday, 'next-week', '2024-06-10', '2024-06-16'],
    [wednesday, 'this-month', '2024-06-01', '2024-06-30'],
    [wednesday, 'last-month', '2024-05-01', '2024-05-31'],
    [wednesday, 'next-month', '2024-07-01', '2024-07-31'],
    [sunday, 'this-week', '2024-06-03', '2024-06-09'],
    [sunday, 'last-week', '2024-05-27', '2024-06-02'],
    [sunday, 'next-week', '2024-06-10', '2024-06-16'],
    [leapDay, 'upcoming', '2024-02-29', '2025-02-28'],
    [leapDay, 'this-month', '2024-02-01', '2024-02-29'],
    [newYear, 'yesterday', '2024-12-31', '2024-12-31'],
    [newYear, 'last-month', '2024-12-01', '2024-12-31'],
  ])('on %s, %s runs from %s to %s', (now, preset, from, to) => {
    expect(presetRange(preset, now)).toEqual({ from, to });
  });

  it.each(['all-time', 'custom', 'fortnight'])('%s has no range of its own', (preset) => {
    expect(presetRange(preset, wednesday)).toBeNull();
  });
});

describe('stored filters', () => {
  const now = new Date(2024, 5, 5, 10, 0);

  it.each([
    ['not JSON', '{oops', {}],
    ['an array', '["search"]', {}],
    ['null', 'null', {}],
    ['a text', '"upcoming"', {}],
  ])('%s counts as nothing stored', (_name, text, expected) => {
    expect(parseStoredFilters(text)).toEqual(expected);
  });

  it('keeps the text values that pass their rule and drops the rest', () => {
    const stored = parseStoredFilters(JSON.stringify({
      search: 'ava', status: 7, paymentStatus: 'payment-paid', preset: 'fortnight', sort: 'price', sortOrder: 'DESC',
      from: '2024-6-01', to: '2024-06-30', companyProfileId: null, goToId: '1042', extra: 'x',
    }));
    expect(stored).toEqual({ search: 'ava', paymentStatus: 'payment-paid', to: '2024-06-30', goToId: '1042' });
  });

  it('recomputes the range of a named preset and keeps a custom one', () => {
    const lastWeek = initialFilters(parseStoredFilters('{"preset":"last-week","from":"2020-01-01","to":"2020-01-02"}'), now);
    expect([lastWeek.from, lastWeek.to]).toEqual(['2024-05-27', '2024-06-02']);
    const custom = initialFilters(parseStoredFilters('{"preset":"custom","from":"2020-01-01","to":"2020-01-02"}'), now);
    expect([custom.from, custom.to]).toEqual(['2020-01-01', '2020-01-02']);
  });

  it('uses today for a custom start whose month has one digit', () => {
    const filters = initialFilters(parseStoredFilters('{"preset":"custom","from":"2024-6-01","to":"2024-07-01"}'), now);
    expect([filters.from, filters.to]).toEqual(['2024-06-05', '2024-07-01']);
  });

  it('lets the address search win over the stored one', () => {
    expect(initialFilters({ search: 'old' }, now, 'new').search).toBe('new');
    expect(initialFilters({ search: 'old' }, now).search).toBe('old');
  });
});

describe('list query', () => {
  const base = initialFilters({}, new Date(2024, 5, 5, 10, 0));

  it('sends the day range as local midnight to 23:59:59 in whole seconds', () => {
    const query = buildListQuery({ ...base, preset: 'custom', from: '2024-06-05', to: '2024-06-07' }, user, 2, 50);
    expect(query.fromDate).toBe(new Date(2024, 5, 5, 0, 0, 0).getTime() / 1000);
    expect(query.toDate).toBe(new Date(2024, 5, 7, 23, 59, 59).getTime() / 1000);
    expect(query).toMatchObject({ user: 'company-1', resOwnerUid: 'company-1', requesterRole: 'company-admin', page: 2, pageSize: 50 });
  });

  it('sends no dates for all time, and the payment status under both keys', () => {
    const query = buildListQuery({ ...base, preset: 'all-time', paymentStatus: 'payment-paid', status: 'st-1', search: '  ava ' }, user, 1, 25);
    expect(query).not.toHaveProperty('fromDate');
    expect(query).not.toHaveProperty('toDate');
    expect(query).toMatchObject({ paymentStatus: 'payment-paid', '.paymentStatus': 'payment-paid', reservationStatus: 'st-1', search: 'ava' });
  });

  it('leaves out empty filters', () => {
    const query = buildListQuery(base, user, 1, 25);
    for (const key of ['search', 'companyProfileId', 'reservationStatus', 'paymentStatus', '.paymentStatus']) expect(query).not.toHaveProperty(key);
  });
});

describe('query summary', () => {
  const filters: ReservationFilters = { ...initialFilters({}, new Date(2024, 5, 5)), sort: 'generatedPrice', sortOrder: 'desc' };
  it.each([
    [{}, {}, 'Showing Upcoming reservations · All statuses · All payments · sorted by Total ↓'],
    [
      { preset: 'custom', from: '2024-06-05', to: '2024-06-05', search: 'ava' },
      { status: 'Confirmed', paymentStatus: 'Paid', companyProfile: 'New York' },
      'Showing Jun 5, 2024 reservations · Confirmed · Paid · for New York · matching “ava” · sorted by Total ↓',
    ],
    [{ preset: 'custom', from: '2024-06-05', to: '' }, {}, 'Showing Jun 5, 2024 – Any date reservations · All statuses · All payments · sorted by Total ↓'],
    [{ preset: 'all-time' }, {}, 'Showing All-time reservations · All statuses · All payments · sorted by Total ↓'],
  ])('%o %o', (change, labels, expected) => {
    expect(querySummary({ ...filters, ...change }, { status: '', paymentStatus: '', companyProfile: '', ...labels })).toBe(expected);
  });
});
