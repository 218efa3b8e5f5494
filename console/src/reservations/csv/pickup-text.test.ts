import { describe, expect, it } from 'vitest';
import { reservationsCsv } from './csv-writer';

// The export formats each distinct day and minute once; every pickup must still read exactly as the
// whole date-and-time format writes it, across a year of clock changes of the machine's zone.
describe('pickup texts of an export', () => {
  it('match the whole format for every instant, at 97-minute steps over a year and on both sides of midnight', () => {
    const start = Date.UTC(2025, 0, 1) / 1000;
    const days = Array.from({ length: 5500 }, (_, n) => start + n * 97 * 60 + (n % 60));
    days.push(start - 1, start, start + 86399, 0);
    const whole = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' });
    const lines = reservationsCsv(days.map((day, n) => ({ id: `r${n}`, day })), () => 'Status').split('\r\n').slice(1);
    const shown = lines.map((line) => line.split('","')[1]);
    expect(shown).toEqual(days.map((day) => whole.format(new Date(day * 1000))));
  });
});
