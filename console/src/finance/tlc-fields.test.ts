import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { deriveTlcRow, durationSeconds, parseInstant, tlcColumns } from './tlc-fields';

const folder = join(dirname(fileURLToPath(import.meta.url)), 'tlc-cases');
const cases = readdirSync(folder).filter((name) => name.endsWith('.json'))
  .map((name) => ({ name, ...JSON.parse(readFileSync(`${folder}/${name}`, 'utf8')) as { reservation: unknown; expected: Record<string, string> } }));

describe('trip-record case folder', () => {
  it('holds cases, each naming all 26 columns in filing order', () => {
    expect(cases.length).toBeGreaterThan(4);
    for (const c of cases) expect(Object.keys(c.expected), c.name).toEqual(tlcColumns.map((column) => column.label));
  });

  it.each(cases)('$name', ({ reservation, expected }) => {
    expect(deriveTlcRow(reservation)).toEqual(expected);
  });
});

describe('trip-record readings', () => {
  it('keeps the 26 columns in their fixed order', () => {
    expect(tlcColumns).toHaveLength(26);
    expect(tlcColumns[0]).toEqual({ path: 'report.tlcDispatchingBaseNumber', label: 'dispatching_base_number' });
    expect(tlcColumns[25]).toEqual({ path: 'report.tlcOnSceneTime', label: 'on_scene_time' });
  });

  it.each([
    [9_999_999_999, 9_999_999_999_000],
    [10_000_000_000, 10_000_000_000],
    ['1709667000', 1_709_667_000_000],
    [{ seconds: 5 }, 5000],
    [{ _seconds: 7 }, 7000],
    ['2024-03-05T19:30:00Z', 1_709_667_000_000],
    ['not a date', null],
    ['  ', null],
    [null, null],
  ])('parseInstant(%j) = %j', (value, expected) => {
    expect(parseInstant(value)).toBe(expected);
  });

  it.each([
    [90, 5400], [5400, 5400], [1000, 60000], ['5400s', 5400], ['90', 5400], ['', null], [null, null], ['soon', null],
  ])('duration %j is %j seconds', (value, expected) => {
    expect(durationSeconds(value)).toBe(expected);
  });
});
