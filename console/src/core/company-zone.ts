/**
 * The company's time zone and day ranges in it, shared by the screens that query by calendar day
 * (reports, the partner audit center): the first company profile's zone, and a From/To pair of
 * dates as epoch seconds from 00:00:00 to 23:59:59 there.
 */
import { DateTime } from 'luxon';

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

const validZone = (zone: string): boolean => zone !== '' && DateTime.local().setZone(zone).isValid;

/** The first company profile's zone (`timeZone`, else `timezone`), else the system's, else UTC. */
export function companyTimeZone(profiles: readonly Record<string, unknown>[]): string {
  const first = profiles[0] ?? {};
  for (const candidate of [text(first.timeZone), text(first.timezone), text(Intl.DateTimeFormat().resolvedOptions().timeZone)]) {
    if (validZone(candidate)) return candidate;
  }
  return 'UTC';
}

const offsetMs = (ms: number, zone: string): number => DateTime.fromMillis(ms, { zone }).offset * 60_000;

const dateParts = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * Epoch milliseconds of a wall time in the zone: guessed as if the wall time were UTC, then corrected
 * twice by the offset seen at the current guess (the second correction settles the days of a clock change).
 */
export function wallTimeMillis(date: string, hour: number, minute: number, second: number, zone: string): number | null {
  const parts = dateParts.exec(date);
  if (!parts) return null;
  const [year, month, day] = parts.slice(1).map(Number);
  const wall = Date.UTC(year, month - 1, day, hour, minute, second);
  const check = new Date(wall);
  if (check.getUTCFullYear() !== year || check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  const first = wall - offsetMs(wall, zone);
  return wall - offsetMs(first, zone);
}

/** From at 00:00:00 and To at 23:59:59 in the zone, as epoch seconds; null when a date is missing or invalid, or From is after To. */
export function rangeBounds(from: string, to: string, zone: string): { from: number; to: number } | null {
  if (!from || !to || from > to) return null;
  const start = wallTimeMillis(from, 0, 0, 0, zone);
  const end = wallTimeMillis(to, 23, 59, 59, zone);
  if (start === null || end === null) return null;
  return { from: Math.floor(start / 1000), to: Math.floor(end / 1000) };
}
