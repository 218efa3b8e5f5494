import { describe, expect, it } from 'vitest';
import {
  comparableValue, discoverFields, filterReservations, formatReportValue, isMoneyColumn, operatorsFor, resolveFieldValue, sortReservations,
  type ReportRule,
} from './report-engine';
import { defaultColumns, documentFields, fieldCatalogue } from './report-fields';
import { tlcColumns } from './tlc-fields';

const newYork = { timeZone: 'America/New_York' };
const day = 1_709_667_000; // 2024-03-05 19:30 UTC

describe('catalogue', () => {
  it('holds the 112 document fields and the derived report fields, the later definition winning', () => {
    expect(documentFields).toHaveLength(112);
    expect(new Set(documentFields.map((f) => f.path)).size).toBe(112);
    for (const column of [...defaultColumns, ...tlcColumns]) expect(fieldCatalogue.has(column.path), column.path).toBe(true);
    expect(fieldCatalogue.get('report.flight')?.category).toBe('flight');
    expect(fieldCatalogue.get('transactions[].amount')).toMatchObject({ type: 'number', collection: true });
  });
});

describe('resolution and display', () => {
  const reservation = {
    readableId: 7, day, companyProfile: { ...newYork, name: 'NY' },
    reportJobLogs: [{ tripStatus: 'GyMszTAcBIYXgbsv3eLQ', unixTimestamp: day + 600 }],
    transactions: [{ status: 'SUCCESS', amount: 100, type: 'stripe' }, { status: 'FAILED', amount: 100, type: 'cash' }],
    ratesPack: { price: 120, taxes: [{ name: 'JFK airport fee', type: 'fixed', value: 5 }], validOverrides: [{ name: 'Congestion', unitValue: 2.75 }] },
    flightIata: 'B6', flightNumber: 123,
  };

  it.each([
    ['day', '2024-03-05 02:30 PM (14:30 HS)'],
    ['report.scheduledAt', '2024-03-05 14:30'],
    ['report.scheduledDate', '2024-03-05'],
    ['report.scheduledTime', '14:30'],
    ['transactions[].status', 'SUCCESS | FAILED'],
    ['transactions[0].amount', '100'],
    ['transactions[].paymentMethod', 'Credit card | Cash'],
    ['report.totalPaid', '100'],
    ['report.price', '120'],
    ['report.airportFare', '5'],
    ['report.congestionFee', '2.75'],
    ['report.flight', 'B6 123'],
    ['report.tlcPickupTime', '14:40:00'],
    ['missing.path', ''],
  ])('%s shows %s', (path, expected) => {
    expect(formatReportValue(resolveFieldValue(reservation, path, { timezone: 'Europe/Paris' }), 'table')).toBe(expected);
  });

  it('uses the report time zone when the profile has none', () => {
    expect(resolveFieldValue({ day }, 'report.scheduledAt', { timezone: 'Europe/Paris' })).toBe('2024-03-05 20:30');
  });

  it('takes a server trip-record row over the derivation', () => {
    const withRow = { ...reservation, reportTlcRow: { pickup_date: '03-05-2024' } };
    expect(resolveFieldValue({ ...withRow, reportJobLogs: [{ tripStatus: 'passenger on board', unixTimestamp: day + 86400 * 3 }] }, 'report.tlcPickupDate')).toBe('03-05-2024');
    expect(resolveFieldValue(withRow, 'report.tlcPickupTime')).toBeNull();
  });

  it('shows six list items in tables and PDFs, all of them in CSV', () => {
    const statuses = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'];
    const value = resolveFieldValue({ transactions: statuses.map((status) => ({ status })) }, 'transactions[].status');
    expect(formatReportValue(value, 'table')).toBe('A | B | C | D | E | F (+2 more)');
    expect(formatReportValue(value, 'pdf')).toBe('A | B | C | D | E | F (+2 more)');
    expect(formatReportValue(value, 'csv')).toBe(statuses.join(' | '));
  });

  it.each([
    [true, 'Yes'], [false, 'No'], [3, '3'], [2.5, '2.50'], [{ a: 1 }, '{"a":1}'], [null, ''], [new Date(0), '1970-01-01T00:00:00.000Z'],
  ])('formats %j as %s', (value, expected) => {
    expect(formatReportValue(value)).toBe(expected);
  });
});

describe('comparable values', () => {
  it.each([
    ['2024-03-05', undefined, Date.UTC(2024, 2, 5)],
    ['2024-03-05 14:30', undefined, Date.UTC(2024, 2, 5, 14, 30)],
    ['2024-03-05 02:30 PM', undefined, Date.UTC(2024, 2, 5, 14, 30)],
    ['2024-03-05 02:30 PM (14:30 HS)', undefined, Date.UTC(2024, 2, 5, 14, 30)],
    ['2024-03-05T14:30:00Z', undefined, Date.UTC(2024, 2, 5, 14, 30)],
    ['2024-03-05 nonsense', undefined, '2024-03-05 nonsense'],
    ['March 5', 'date', 'march 5'],
    ['120.00', undefined, 120],
    ['-3.5', undefined, -3.5],
    ['12 apples', 'number', '12 apples'],
    ['JFK', undefined, 'jfk'],
    ['', undefined, null],
    [['B', '', 'a'], undefined, 'b | a'],
  ] as const)('%j (%s) -> %j', (value, type, expected) => {
    expect(comparableValue(value, type)).toEqual(expected);
  });
});

describe('rules', () => {
  const reservations = [
    { id: 'a', readableId: 1, ratesPack: { price: 120.0 }, pu: { formatted_address: 'JFK Airport, Queens' }, transactions: [{ status: 'SUCCESS' }] },
    { id: 'b', readableId: 2, ratesPack: { price: '120.00' }, pu: { formatted_address: '1 Main St' }, transactions: [] },
    { id: 'c', readableId: 3, ratesPack: { price: 99 }, pu: { formatted_address: 'LGA' }, transactions: [{ status: 'FAILED' }, { status: 'SUCCESS' }] },
  ];
  const rule = (field: string, operator: string, value = ''): ReportRule => ({ id: 'report-rule-1', field, operator, value });
  const meta = { 'ratesPack.price': { type: 'number' as const, collection: false }, 'transactions[].status': { type: 'string' as const, collection: true } };
  const ids = (rules: ReportRule[], mode: 'all' | 'any' = 'all') => filterReservations(reservations, rules, mode, {}, meta).map((r) => r.id);

  it.each([
    ['equals 120 matches 120.00 numerically', [rule('ratesPack.price', 'equals', '120')], ['a', 'b']],
    ['gt on numbers', [rule('ratesPack.price', 'gt', '100')], ['a', 'b']],
    ['contains jfk ignores case', [rule('pu.formatted_address', 'contains', 'jfk')], ['a']],
    ['an empty value is ignored', [rule('pu.formatted_address', 'contains', '  ')], ['a', 'b', 'c']],
    ['starts_with', [rule('pu.formatted_address', 'starts_with', '1 m')], ['b']],
    ['list: any item equals', [rule('transactions[].status', 'equals', 'failed')], ['c']],
    ['list: no item equals', [rule('transactions[].status', 'not_equals', 'failed')], ['a', 'b']],
    ['list: empty', [rule('transactions[].status', 'empty')], ['b']],
    ['list: an ordering operator fails', [rule('transactions[].status', 'gt', 'a')], []],
    ['custom field path', [{ ...rule('__custom__', 'equals', 'lga'), customField: ' pu.formatted_address ' }], ['c']],
    ['all rules', [rule('ratesPack.price', 'equals', '120'), rule('pu.formatted_address', 'contains', 'jfk')], ['a']],
  ])('%s', (_name, rules, expected) => {
    expect(ids(rules)).toEqual(expected);
  });

  it('keeps a reservation under any when one rule passes', () => {
    expect(ids([rule('ratesPack.price', 'lt', '100'), rule('pu.formatted_address', 'contains', 'jfk')], 'any')).toEqual(['a', 'c']);
  });

  it.each([
    [{ type: 'string', collection: true }, ['contains', 'not_contains', 'equals', 'not_equals', 'empty', 'not_empty']],
    [{ type: 'boolean', collection: false }, ['is_true', 'is_false', 'empty', 'not_empty']],
    [{ type: 'date', collection: false }, ['equals', 'not_equals', 'gt', 'gte', 'lt', 'lte', 'empty', 'not_empty']],
    [{ type: 'string', collection: false }, ['contains', 'not_contains', 'equals', 'not_equals', 'starts_with', 'ends_with', 'empty', 'not_empty']],
  ] as const)('operators for %j', (field, expected) => {
    expect(operatorsFor(field).map((o) => o.value)).toEqual(expected);
  });
});

describe('sorting', () => {
  const reservations = [
    { readableId: 4, price: 50 }, { readableId: 3 }, { readableId: 2, price: 80 }, { readableId: 1, price: 50 }, { readableId: 5, price: 'n/a' },
  ];
  it.each([
    ['desc', [2, 1, 4, 3, 5]],
    ['asc', [1, 4, 2, 3, 5]],
  ] as const)('by price %s: empty last, ties by readable id', (direction, expected) => {
    expect(sortReservations(reservations, 'report.price', direction).map((r) => r.readableId)).toEqual(expected);
  });

  it('sorts dates by instant and leaves the order without a path', () => {
    const days = [{ readableId: 1, day: 2_000_000 }, { readableId: 2, day: 1_000_000 }, { readableId: 3, day: 1_500_000 }];
    expect(sortReservations(days, 'report.scheduledAt', 'asc', { timezone: 'UTC' }).map((r) => r.readableId)).toEqual([2, 3, 1]);
    expect(sortReservations(days, '').map((r) => r.readableId)).toEqual([1, 2, 3]);
  });

  it('computes each reservation\'s value once', () => {
    let reads = 0;
    const counted = Array.from({ length: 64 }, (_, i) => {
      const record: Record<string, unknown> = { readableId: i };
      Object.defineProperty(record, 'generatedPrice', { enumerable: true, get: () => { reads += 1; return (i * 37) % 11; } });
      return record;
    });
    sortReservations(counted, 'report.price', 'asc');
    expect(reads).toBe(64);
  });
});

describe('field discovery and money columns', () => {
  it('adds paths found in the data with readable labels and inferred types', () => {
    const fields = discoverFields([{ customBag: { pickupWhen: '2024-03-05 10:00', total_count: '12.5', tags: [] }, readableId: 3 }]);
    const byPath = new Map(fields.map((f) => [f.path, f]));
    expect(byPath.get('customBag.pickupWhen')).toMatchObject({ label: 'Custom bag / pickup when', type: 'date', fillable: false });
    expect(byPath.get('customBag.total_count')).toMatchObject({ label: 'Custom bag / total count', type: 'number' });
    expect(byPath.get('customBag.tags[]')).toMatchObject({ label: 'Custom bag / tags any item', collection: true, sample: undefined });
    expect(byPath.get('readableId')).toMatchObject({ label: 'Reservation #', sample: 3, fillable: true });
    expect(fields[0].derived).toBe(true);
    expect(fields.at(-1)?.fillable).toBe(false);
  });

  it.each([
    [{ path: 'miles', label: 'Miles' }, false],
    [{ path: 'ratesPack.miles', label: 'Miles' }, false],
    [{ path: 'transactions[].amount', label: 'Transaction amounts' }, true],
    [{ path: 'report.price', label: 'Price' }, true],
    [{ path: 'ratesPack.rateSpread[].milesQty', label: 'Rate rows: quantity' }, false],
    [{ path: 'report.tlcPickupLatitude', label: 'pickup_latitude' }, false],
    [{ path: 'report.clientName', label: 'Client' }, false],
  ])('isMoneyColumn(%j) = %s', (column, expected) => {
    expect(isMoneyColumn(column)).toBe(expected);
  });
});
