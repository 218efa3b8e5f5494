import { describe, expect, it } from 'vitest';
import { formatShort, formatShortWithWeekday, formatTime12, isValidDate, monthGrid, nowInZone, parseTime, toTime24, addMonths } from './calendar';

describe('date and time values', () => {
  it.each([
    ['2026-01-05', true],
    ['2024-02-29', true],
    ['2026-02-30', false],
    ['2026-13-01', false],
    ['2026-1-05', false],
    ['', false],
  ])('date %j valid: %s', (value, valid) => {
    expect(isValidDate(value)).toBe(valid);
  });

  it.each([
    ['7:05', { hour: 7, minute: 5 }],
    ['23:59', { hour: 23, minute: 59 }],
    ['24:00', null],
    ['12:60', null],
    ['', null],
  ])('time %j reads as %j', (value, time) => {
    expect(parseTime(value)).toEqual(time);
  });

  it.each([
    ['7:05', '7:05 AM'],
    ['00:30', '12:30 AM'],
    ['12:00', '12:00 PM'],
    ['19:45', '7:45 PM'],
    ['24:00', ''],
  ])('time %s shows as %j', (value, shown) => {
    expect(formatTime12(value)).toBe(shown);
  });

  it.each([
    [12, 0, 'AM', '00:00'],
    [12, 5, 'PM', '12:05'],
    [7, 5, 'PM', '19:05'],
    [11, 59, 'AM', '11:59'],
  ] as const)('%i:%i %s is %s', (hour, minute, period, value) => {
    expect(toTime24(hour, minute, period)).toBe(value);
  });

  it('formats dates in US English without any zone shift', () => {
    expect(formatShortWithWeekday('2026-01-05')).toBe('Mon, Jan 5, 2026');
    expect(formatShort('2026-01-05')).toBe('Jan 5, 2026');
  });

  it('moves months across years', () => {
    expect(addMonths(2026, 1, -1)).toEqual({ year: 2025, month: 12 });
    expect(addMonths(2025, 12, 1)).toEqual({ year: 2026, month: 1 });
  });

  it('builds six weeks from the Sunday on or before the first', () => {
    const cells = monthGrid(2026, 1);
    expect(cells).toHaveLength(42);
    expect(cells[0]).toMatchObject({ date: '2025-12-28', inMonth: false });
    expect(cells[4]).toMatchObject({ date: '2026-01-01', day: 1, inMonth: true, label: 'Thursday, January 1, 2026' });
    expect(cells[41]!.date).toBe('2026-02-07');
  });
});

describe('now in a zone', () => {
  const instant = new Date('2026-03-10T23:30:00Z');

  it.each([
    ['Asia/Tokyo', { date: '2026-03-11', hour: 8, minute: 30 }],
    ['America/New_York', { date: '2026-03-10', hour: 19, minute: 30 }],
    ['UTC', { date: '2026-03-10', hour: 23, minute: 30 }],
  ])('%s', (zone, reading) => {
    expect(nowInZone(zone, instant)).toEqual(reading);
  });

  it('falls back to the local clock for an unknown zone', () => {
    const local = instant;
    expect(nowInZone('Mars/Olympus', instant)).toEqual({
      date: `${local.getFullYear()}-${String(local.getMonth() + 1).padStart(2, '0')}-${String(local.getDate()).padStart(2, '0')}`,
      hour: local.getHours(),
      minute: local.getMinutes(),
    });
  });
});
