/**
 * Date and time values of the pickers: dates as "YYYY-MM-DD", times as 24-hour "HH:mm".
 * Calendar arithmetic runs in UTC so that no time zone shifts a day.
 */

export interface ClockReading {
  date: string;
  hour: number;
  minute: number;
}

export interface DayCell {
  date: string;
  day: number;
  inMonth: boolean;
  label: string;
}

export const weekdayLetters = ['S', 'M', 'T', 'W', 'T', 'F', 'S'];
export const monthNames = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];

const pad = (value: number) => String(value).padStart(2, '0');

export function dateText(year: number, month: number, day: number): string {
  return `${String(year).padStart(4, '0')}-${pad(month)}-${pad(day)}`;
}

/** Valid only in the exact form and naming a real calendar day. */
export function isValidDate(value: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const probe = utcDate(year, month, day);
  return probe.getUTCFullYear() === year && probe.getUTCMonth() === month - 1 && probe.getUTCDate() === day;
}

function utcDate(year: number, month: number, day: number): Date {
  const date = new Date(Date.UTC(2000, month - 1, day));
  date.setUTCFullYear(year); // Date.UTC maps years 0–99 to 1900–1999
  return date;
}

function fromUtc(date: Date): string {
  return dateText(date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate());
}

/** Year and month (1–12) of a valid date. */
export function monthOf(value: string): { year: number; month: number } {
  return { year: Number(value.slice(0, 4)), month: Number(value.slice(5, 7)) };
}

export function addMonths(year: number, month: number, delta: number): { year: number; month: number } {
  const index = year * 12 + (month - 1) + delta;
  return { year: Math.floor(index / 12), month: (index % 12) + 1 };
}

/** A time value when one- or two-digit hours ≤ 23 and minutes ≤ 59, else null. */
export function parseTime(value: string): { hour: number; minute: number } | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(value);
  if (!match) return null;
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  return hour <= 23 && minute <= 59 ? { hour, minute } : null;
}

/** The current date and time in `timeZone`; the computer's clock when the zone is unknown. */
export function nowInZone(timeZone?: string, now: Date = new Date()): ClockReading {
  try {
    const parts = new Intl.DateTimeFormat('en-US', {
      timeZone: timeZone || undefined,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
    }).formatToParts(now);
    const part = (type: string) => Number(parts.find((entry) => entry.type === type)?.value);
    return { date: dateText(part('year'), part('month'), part('day')), hour: part('hour') % 24, minute: part('minute') };
  } catch {
    return localClock(now);
  }
}

export function localClock(now: Date = new Date()): ClockReading {
  return { date: dateText(now.getFullYear(), now.getMonth() + 1, now.getDate()), hour: now.getHours(), minute: now.getMinutes() };
}

function formatUtc(value: string, options: Intl.DateTimeFormatOptions): string {
  const { year, month } = monthOf(value);
  return new Intl.DateTimeFormat('en-US', { ...options, timeZone: 'UTC' }).format(utcDate(year, month, Number(value.slice(8, 10))));
}

/** "Mon, Jan 5, 2026" */
export const formatShortWithWeekday = (value: string) =>
  formatUtc(value, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' });
/** "Jan 5, 2026" */
export const formatShort = (value: string) => formatUtc(value, { month: 'short', day: 'numeric', year: 'numeric' });
/** "Monday, January 5" */
export const formatHeading = (value: string) => formatUtc(value, { weekday: 'long', month: 'long', day: 'numeric' });
/** "Monday, January 5, 2026" */
export const formatFull = (value: string) => formatUtc(value, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });

/** Six weeks from the Sunday on or before the first of the month. */
export function monthGrid(year: number, month: number): DayCell[] {
  const first = utcDate(year, month, 1);
  const start = new Date(first.getTime() - first.getUTCDay() * 86_400_000);
  return Array.from({ length: 42 }, (_, index) => {
    const date = fromUtc(new Date(start.getTime() + index * 86_400_000));
    const shown = monthOf(date);
    return { date, day: Number(date.slice(8, 10)), inMonth: shown.year === year && shown.month === month, label: formatFull(date) };
  });
}

/** The shown year minus 20 to plus 20. */
export function yearChoices(year: number): number[] {
  return Array.from({ length: 41 }, (_, index) => year - 20 + index);
}

export function hour12(hour24: number): number {
  return hour24 % 12 === 0 ? 12 : hour24 % 12;
}

/** "7:05 AM" for a valid time text, else empty. */
export function formatTime12(value: string): string {
  const time = parseTime(value);
  if (!time) return '';
  return `${hour12(time.hour)}:${pad(time.minute)} ${time.hour < 12 ? 'AM' : 'PM'}`;
}

export function isWholeInRange(value: unknown, low: number, high: number): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= low && value <= high;
}

/** The 24-hour text of a 12-hour choice: 12 AM is 00, 12 PM is 12. */
export function toTime24(hour: number, minute: number, period: 'AM' | 'PM'): string {
  return `${pad((hour % 12) + (period === 'PM' ? 12 : 0))}:${pad(minute)}`;
}
