import { describe, expect, it } from 'vitest';
import { documentValues, GeoPointValue, ReferenceValue, TimestampValue } from '../values';
import { decodeMap, decodeValue, encodeMap, encodeValue } from './codec';

const ts = (seconds: number, nanos = 0) => ({ $timestamp: { seconds, nanos } });

describe('local wire values', () => {
  // [name, value, wire form]; each must survive the trip both ways.
  const roundTrips: [string, unknown, unknown][] = [
    ['null', null, null],
    ['text', 'abc', 'abc'],
    ['integer', 1042, 1042],
    ['double', 12.5, 12.5],
    ['boolean', false, false],
    ['timestamp', new TimestampValue(1_700_000_000, 250_000_000), ts(1_700_000_000, 250_000_000)],
    ['timestamp before 1970', TimestampValue.fromMillis(-1500), ts(-2, 500_000_000)],
    ['geo point', new GeoPointValue(40.7, -73.9), { $geo: { latitude: 40.7, longitude: -73.9 } }],
    ['reference', new ReferenceValue('users/U/clients/C'), { $ref: 'users/U/clients/C' }],
    ['map with a lone $ key', { $amount: 3 }, { $map: { $amount: 3 } }],
    ['map with $ key among others', { $amount: 3, b: 1 }, { $amount: 3, b: 1 }],
    [
      'nested lists and maps',
      { list: [1, 'two', { when: new TimestampValue(5, 0) }], deep: { a: { b: [new GeoPointValue(0, 0)] } } },
      { list: [1, 'two', { when: ts(5) }], deep: { a: { b: [{ $geo: { latitude: 0, longitude: 0 } }] } } },
    ],
  ];

  it.each(roundTrips)('%s', (_name, value, wire) => {
    expect(encodeValue(value)).toEqual(wire);
    expect(decodeValue(JSON.parse(JSON.stringify(wire)))).toEqual(value);
  });

  it('decodes to values with the timestamp operations callers use', () => {
    const decoded = decodeMap({ at: ts(1_700_000_000, 5_000_000) }).at as TimestampValue;
    expect(decoded.toMillis()).toBe(1_700_000_000_005);
    expect(decoded.toDate().toISOString()).toBe('2023-11-14T22:13:20.005Z');
    expect(JSON.parse(JSON.stringify(decoded))).toEqual({ seconds: 1_700_000_000, nanoseconds: 5_000_000 });
  });

  // Values that only go one way: write-side markers, Dates, undefined fields.
  const writeOnly: [string, unknown, unknown][] = [
    ['Date as timestamp', { at: new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 678)) }, { at: ts(1704164645, 678_000_000) }],
    ['server timestamp', { at: documentValues.serverTimestamp() }, { at: { $serverTimestamp: true } }],
    ['delete marker', { 'a.b': documentValues.deleteField() }, { 'a.b': { $delete: true } }],
    ['undefined field left out', { a: 1, b: undefined }, { a: 1 }],
    ['undefined list item as null', { a: [1, undefined] }, { a: [1, null] }],
  ];

  it.each(writeOnly)('writes %s', (_name, data, wire) => {
    expect(encodeMap(data as Record<string, unknown>)).toEqual(wire);
  });

  it.each([
    ['NaN', { n: Number.NaN }],
    ['a function', { f: () => 1 }],
    ['a class instance', { m: new Map() }],
    ['an invalid Date', { d: new Date('nope') }],
  ])('refuses %s with invalid-argument', (_name, data) => {
    expect(() => encodeMap(data)).toThrow(expect.objectContaining({ code: 'invalid-argument' }));
  });

  it('generates 20-character ids', () => {
    const ids = new Set(Array.from({ length: 200 }, documentValues.newId));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9]{20}$/);
  });
});
