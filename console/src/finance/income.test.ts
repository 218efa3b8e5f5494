import { describe, expect, it } from 'vitest';

import {
  bookedAmount, clientKey, collectionTotals, defaultCurrencySummary, localDateText, partyLabel, resolveCurrency, summariseIncome, toEpochSeconds,
} from './income';
import { buildIncomeCsv, loadBounds, periodError, presetRange, trendGroups } from './income-screen';

const statusNames: Record<string, string> = { 'st-cancel': 'Cancelled', 'st-done': 'Completed' };
const lookups = { statusName: (id: string) => statusNames[id] };
const at = (y: number, m: number, d: number, h = 12) => Math.floor(new Date(y, m - 1, d, h).getTime() / 1000);

describe('booked amount', () => {
  it.each([
    ['manual prefers the rounded price', { autoRate: false, manualRatesPack: { roundedPrice: 120, price: 118.5 } }, 120],
    ['automatic prefers the raw price', { autoRate: true, rateData: { price: 118.5, roundedPrice: 120 } }, 118.5],
    ['automatic with only total', { total: 200 }, 200],
    ['manual with only total books nothing', { autoRate: false, total: 200 }, 0],
    ['manual falls back to generatedPrice', { autoRate: false, manualRatesPack: {}, generatedPrice: 90, price: 80 }, 90],
    ['automatic takes ratesPack before generatedPrice', { ratesPack: { roundedPrice: 70 }, generatedPrice: 90 }, 70],
    ['a null link is skipped', { rateData: { price: null }, price: 55 }, 55],
    ['a non-numeric first value counts as 0', { rateData: { price: 'n/a' }, price: 55 }, 0],
  ])('%s', (_name, reservation, expected) => {
    expect(bookedAmount(reservation)).toBe(expected);
  });
});

describe('collection totals', () => {
  it.each([
    ['paid and refunded by flag only', [{ id: 'a', amount: 100, refunded: true }], { collected: 100, refunded: 100, count: 1 }],
    ['refund transaction naming the payment by id counts once',
      [{ id: 'a', amount: 100, refunded: true }, { id: 'r', type: 'refund', amount: 100, refundedId: 'a' }], { collected: 100, refunded: 100, count: 2 }],
    ['refund transaction naming the payment by position (TR-1) counts once',
      [{ amount: 80, refunded: true }, { type: 'refund', amount: 80, refundedId: 'TR-1' }], { collected: 80, refunded: 80, count: 2 }],
    ['originalTransactionId also names it',
      [{ id: 'a', amount: 50, refunded: true, refundAmount: 20 }, { status: 'Refunded', amount: 20, originalTransactionId: 'a' }], { collected: 50, refunded: 20, count: 2 }],
    ['partial refund amount on the flag', [{ amount: 100, refunded: true, refundedAmount: 30 }], { collected: 100, refunded: 30, count: 1 }],
    ['failed, declined, voided and deleted change nothing',
      [{ amount: 60, status: 'FAILED' }, { amount: 60, status: 'card declined' }, { amount: 60, voided: true }, { amount: 60, deleted: true }, { amount: 5, status: 'VOIDED' }, null],
      { collected: 0, refunded: 0, count: 0 }],
    ['a negative amount is a refund', [{ amount: 120 }, { amount: -20 }], { collected: 120, refunded: 20, count: 2 }],
    ['paidAmount, then value', [{ paidAmount: 10 }, { value: '2.5' }], { collected: 12.5, refunded: 0, count: 2 }],
    ['cents stay exact', [{ amount: 0.1 }, { amount: 0.2 }], { collected: 0.3, refunded: 0, count: 2 }],
  ])('%s', (_name, transactions, expected) => {
    expect(collectionTotals(transactions)).toEqual(expected);
  });
});

describe('toEpochSeconds', () => {
  it.each([
    [10_000_000_000, 10_000_000_000],
    [10_000_000_001, 10_000_000],
    [1_709_667_000_123, 1_709_667_000],
    [1_709_667_000, 1_709_667_000],
    [{ seconds: 42 }, 42],
    [{ _seconds: 43 }, 43],
    [{ seconds: 0 }, 0],
    ['2024-03-05T19:30:00Z', 1_709_667_000],
    ['garbage', 0],
    [Number.NaN, 0],
  ])('%j -> %j', (value, expected) => {
    expect(toEpochSeconds(value)).toBe(expected);
  });
});

describe('labels and keys', () => {
  it.each([
    [null, 'Not specified'],
    ['Acme', 'Acme'],
    [{ companyName: 'Acme', name: 'x' }, 'Acme'],
    [{ firstName: 'Ava', lastname: 'Thompson' }, 'Ava Thompson'],
    [{ email: 'a@b.test', id: 'c1' }, 'a@b.test'],
    [{}, 'Not specified'],
  ])('partyLabel(%j) = %s', (value, expected) => {
    expect(partyLabel(value)).toBe(expected);
  });

  it.each([
    [{ client: 'client-1' }, 'client-1'],
    [{ client: { uid: 'u1' } }, 'u1'],
    [{ client: {}, clientUid: 'u2' }, 'u2'],
    [{ passenger: { uid: 'p1' } }, 'p1'],
    [{}, ''],
  ])('clientKey(%j) = %s', (reservation, expected) => {
    expect(clientKey(reservation)).toBe(expected);
  });

  it('reads the currency from the record, then the profile, upper-cased', () => {
    expect(resolveCurrency({ commerce: { currency: 'eur' } })).toBe('EUR');
    expect(resolveCurrency({ companyProfile: { commerce: { currency: 'cad' } } })).toBe('CAD');
    expect(resolveCurrency({})).toBe('USD');
  });
});

describe('summary', () => {
  const from = at(2024, 3, 1, 0);
  const to = at(2024, 3, 3, 23);
  const reservations = [
    { id: 'a', readableId: 1, day: at(2024, 3, 1), rateData: { price: 100 }, reservationStatus: 'st-done', driverAmount: 30, transactions: [{ amount: 150 }] },
    { id: 'b', readableId: 2, day: at(2024, 3, 3), rateData: { price: 50 }, transactions: [{ amount: 20, refunded: true }] },
    { id: 'c', day: at(2024, 3, 2), rateData: { price: 999 }, reservationStatus: 'st-cancel' },
    { id: 'd', day: at(2024, 3, 2), rateData: { price: 40 }, reservationStatus: { name: 'Canceled by client' } },
    { id: 'e', day: at(2024, 3, 9), rateData: { price: 10 }, commerce: { currency: 'EUR' } },
    { id: 'f', day: at(2024, 3, 2) * 1000, rateData: { price: 5 }, currency: 'usd' },
  ];
  const summary = summariseIncome(reservations, from, to, lookups);

  it('drops cancelled reservations and keeps one summary per currency, sorted', () => {
    expect(summary.reservations.map((r) => r.id)).toEqual(['a', 'b', 'e', 'f']);
    expect(summary.currencies.map((c) => c.currency)).toEqual(['EUR', 'USD']);
  });

  it('sums the rows and clamps the collection rate', () => {
    const usd = summary.currencies[1];
    expect(usd).toMatchObject({ reservations: 3, booked: 155, collected: 170, refunded: 20, outstanding: 55, driverCosts: 30, netCollected: 150, projectedMargin: 105 });
    expect(usd.collectionRate).toBeCloseTo(96.774, 2);
    expect(usd.rows.find((r) => r.id === 'b')).toMatchObject({ status: 'Unknown', outstanding: 50, readableId: '2' });
    expect(usd.rows.find((r) => r.id === 'f')?.readableId).toBe('f');
    const over = summariseIncome([{ rateData: { price: 50 }, transactions: [{ amount: 75 }] }], from, to, lookups).currencies[0];
    expect(over).toMatchObject({ collectionRate: 100, outstanding: 0 });
    const free = summariseIncome([{ transactions: [{ amount: 5 }] }], from, to, lookups).currencies[0];
    expect(free.collectionRate).toBe(0);
  });

  it('buckets by local day over the range and appends a day outside it', () => {
    const usd = summary.currencies[1];
    expect(usd.days.map((d) => [d.day, d.label, d.booked, d.collected, d.refunded])).toEqual([
      ['2024-03-01', 'Mar 1', 100, 150, 0],
      ['2024-03-02', 'Mar 2', 5, 0, 0],
      ['2024-03-03', 'Mar 3', 50, 20, 20],
    ]);
    expect(summary.currencies[0].days.map((d) => [d.day, d.label])).toEqual([
      ['2024-03-01', 'Mar 1'], ['2024-03-02', 'Mar 2'], ['2024-03-03', 'Mar 3'], ['2024-03-09', '2024-03-09'],
    ]);
  });

  it('picks the default profile currency, else the first summary', () => {
    expect(defaultCurrencySummary(summary, [{ id: 'p', isDefault: true, commerce: { currency: 'usd' } }])?.currency).toBe('USD');
    expect(defaultCurrencySummary(summary, [{ id: 'p', default: true, currency: 'GBP' }])?.currency).toBe('EUR');
    expect(defaultCurrencySummary(summariseIncome([], from, to, lookups), [])).toBeNull();
  });
});

describe('screen rules', () => {
  const clock = new Date(2024, 4, 15, 10, 0); // 15 May 2024, local
  it.each([
    ['this-month', '2024-05-01', '2024-05-31'],
    ['last-month', '2024-04-01', '2024-04-30'],
    ['this-quarter', '2024-04-01', '2024-06-30'],
    ['this-year', '2024-01-01', '2024-12-31'],
    ['last-30', '2024-04-16', '2024-05-15'],
  ] as const)('preset %s', (preset, from, to) => {
    expect(presetRange(preset, clock)).toEqual({ from, to });
  });

  it('keeps custom and crosses year ends', () => {
    expect(presetRange('custom', clock)).toBeNull();
    expect(presetRange('last-month', new Date(2024, 0, 10))).toEqual({ from: '2023-12-01', to: '2023-12-31' });
    expect(presetRange('this-quarter', new Date(2024, 11, 31))).toEqual({ from: '2024-10-01', to: '2024-12-31' });
  });

  it('loads from local midnight of From to 23:59:59 of To', () => {
    const bounds = loadBounds('2024-03-01', '2024-03-31');
    expect(bounds.from).toBe(new Date(2024, 2, 1, 0, 0, 0).getTime() / 1000);
    expect(bounds.to).toBe(new Date(2024, 2, 31, 23, 59, 59).getTime() / 1000);
    expect(periodError('2024-03-02', '2024-03-01')).toBe('The From date must be on or before the To date.');
    expect(periodError('2024-03-01', '2024-03-01')).toBe('');
  });

  it('groups 90 days into 30 groups of 3, keeps 45 days as they are', () => {
    const days = Array.from({ length: 90 }, (_, i) => {
      const date = new Date(2024, 0, 1 + i);
      return { day: localDateText(date), label: date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' }), booked: i, collected: 1, refunded: 0 };
    });
    const groups = trendGroups(days);
    expect(groups).toHaveLength(30);
    expect(groups[0]).toEqual({ label: 'Jan 1–Jan 3', booked: 0 + 1 + 2, collected: 3, refunded: 0 });
    expect(trendGroups(days.slice(0, 45))).toHaveLength(45);
    expect(trendGroups(days.slice(0, 46))).toHaveLength(23);
    expect(trendGroups(days.slice(0, 61)).at(-1)?.label).toBe('Mar 1');
  });

  it('writes the income CSV quoted, LF-separated, without BOM, formulas guarded', () => {
    const row = { id: 'x', readableId: '7', day: at(2024, 3, 5, 14), currency: 'USD', client: '=HYPERLINK("x")', company: 'A, "B"', status: 'Unknown',
      booked: 120, collected: 0, refunded: 0, outstanding: 120, driverCost: 0, margin: -20, transactions: 0 };
    const csv = buildIncomeCsv([row]);
    expect(csv.charCodeAt(0)).not.toBe(0xfeff);
    expect(csv.split('\n')).toHaveLength(2);
    expect(csv).toContain('"\'=HYPERLINK(""x"")","A, ""B"""');
    expect(csv).toContain('"-20"');
  });
});
