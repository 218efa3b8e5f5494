/**
 * Calendar days of the reports screen in the company time zone: the date presets, the company zone and
 * the day range as epoch seconds.
 */
import { DateTime } from 'luxon';

export type DatePreset = 'today' | 'yesterday' | 'last7' | 'last30' | 'thisMonth' | 'next7' | 'custom';

export const datePresets: readonly { value: DatePreset; label: string }[] = [
  { value: 'today', label: 'Today' },
  { value: 'yesterday', label: 'Yesterday' },
  { value: 'last7', label: 'Last 7 days' },
  { value: 'last30', label: 'Last 30 days' },
  { value: 'thisMonth', label: 'This month' },
  { value: 'next7', label: 'Next 7 days' },
  { value: 'custom', label: 'Custom range' },
];

export const datePresetLabel = (value: string): string =>
  datePresets.find((preset) => preset.value === value)?.label ?? 'Custom range';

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

/** "YYYY-MM-DD" of an instant (epoch milliseconds) in the zone. */
export const dateInZone = (ms: number, zone: string): string => DateTime.fromMillis(ms, { zone }).toFormat('yyyy-MM-dd');

const shift = (date: string, days: number): string => DateTime.fromISO(date, { zone: 'UTC' }).plus({ days }).toFormat('yyyy-MM-dd');

/** From and To of a preset at `now` in the zone; null for the custom range. */
export function presetDates(value: DatePreset, zone: string, now: number = Date.now()): { from: string; to: string } | null {
  const today = dateInZone(now, zone);
  switch (value) {
    case 'today': return { from: today, to: today };
    case 'yesterday': return { from: shift(today, -1), to: shift(today, -1) };
    case 'last7': return { from: shift(today, -6), to: today };
    case 'last30': return { from: shift(today, -29), to: today };
    case 'thisMonth': {
      const first = `${today.slice(0, 8)}01`;
      return { from: first, to: DateTime.fromISO(first, { zone: 'UTC' }).endOf('month').toFormat('yyyy-MM-dd') };
    }
    case 'next7': return { from: today, to: shift(today, 6) };
    default: return null;
  }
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

/** From at 00:00:00 and To at 23:59:59 in the zone, as epoch seconds; null when a date is missing or From is after To. */
export function rangeBounds(from: string, to: string, zone: string): { from: number; to: number } | null {
  if (!from || !to || from > to) return null;
  const start = wallTimeMillis(from, 0, 0, 0, zone);
  const end = wallTimeMillis(to, 23, 59, 59, zone);
  if (start === null || end === null) return null;
  return { from: Math.floor(start / 1000), to: Math.floor(end / 1000) };
}

/** "YYYYMMDD" of a "YYYY-MM-DD" date. */
export const compactDate = (date: string): string => date.replaceAll('-', '');
