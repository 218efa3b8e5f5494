/**
 * Dates of the audit center in the company's time zone: the zone itself, today's date there, the
 * quick ranges and the epoch-second bounds of a day range.
 */
import { addMonths, dateText, isValidDate, nowInZone } from '@/widgets/calendar';

type Data = Record<string, unknown>;

export function isKnownZone(zone: unknown): zone is string {
  if (typeof zone !== 'string' || zone.trim() === '') return false;
  try {
    new Intl.DateTimeFormat('en-US', { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/** The first company profile's zone, else the computer's, else UTC. */
export function companyTimeZone(profiles: readonly Data[]): string {
  const first = profiles[0] ?? {};
  for (const candidate of [first.timeZone, first.timezone]) {
    if (isKnownZone(candidate)) return candidate.trim();
  }
  const system = Intl.DateTimeFormat().resolvedOptions().timeZone;
  return isKnownZone(system) ? system : 'UTC';
}

const isLeap = (year: number): boolean => (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
const lastDay = (year: number, month: number): number => [31, isLeap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];

export function monthBounds(year: number, month: number): { from: string; to: string } {
  return { from: dateText(year, month, 1), to: dateText(year, month, lastDay(year, month)) };
}

export interface QuickRange {
  label: string;
  from: string;
  to: string;
}

/** The month ranges ending with the previous month, then the five previous calendar years. */
export function quickRanges(today: string): QuickRange[] {
  const year = Number(today.slice(0, 4));
  const month = Number(today.slice(5, 7));
  const previous = addMonths(year, month, -1);
  const to = monthBounds(previous.year, previous.month).to;
  const months = [1, 3, 6, 12].map((count) => {
    const start = addMonths(year, month, -count);
    return { label: count === 1 ? 'Previous month' : `Previous ${count} months`, from: dateText(start.year, start.month, 1), to };
  });
  const years = [1, 2, 3, 4, 5].map((back) => ({ label: String(year - back), from: dateText(year - back, 1, 1), to: dateText(year - back, 12, 31) }));
  return [...months, ...years];
}

export const todayIn = (zone: string, now: Date = new Date()): string => nowInZone(zone, now).date;

/** Zone offset in milliseconds at an instant: the zone's wall time read as UTC, less the instant. */
function offsetAt(zone: string, instant: number): number {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone: zone, hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit',
  }).formatToParts(new Date(instant));
  const part = (type: string) => Number(parts.find((entry) => entry.type === type)?.value);
  const wall = Date.UTC(part('year'), part('month') - 1, part('day'), part('hour') % 24, part('minute'), part('second'));
  return wall - Math.floor(instant / 1000) * 1000;
}

/** Epoch seconds of a wall time in the zone: guessed as UTC, then corrected twice by the offset at the guess. */
function wallToSeconds(date: string, hour: number, minute: number, second: number, zone: string): number {
  const wall = Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10)), hour, minute, second);
  let guess = wall;
  for (let pass = 0; pass < 2; pass += 1) guess = wall - offsetAt(zone, guess);
  return Math.floor(guess / 1000);
}

/** From at 00:00:00 and To at 23:59:59 in the zone; null without both dates or with From after To. */
export function rangeBounds(from: string, to: string, zone: string): { from: number; to: number } | null {
  if (!isValidDate(from) || !isValidDate(to) || from > to) return null;
  return { from: wallToSeconds(from, 0, 0, 0, zone), to: wallToSeconds(to, 23, 59, 59, zone) };
}

export const isValidRange = (from: string, to: string): boolean => isValidDate(from) && isValidDate(to) && from <= to;
