/**
 * The pickup instant (`day`, whole Unix seconds) and the wall date and time the
 * form shows for it in the company profile's time zone. Only the Intl API does
 * zone arithmetic here: the machine's own zone never takes part.
 */

export const dayMessages = {
  invalid: 'Choose a valid pickup date and time.',
  gap: (zone: string) => `The selected pickup time does not exist in ${zone} because of a clock change.`,
} as const;

export interface WallTime {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(zone: string): Intl.DateTimeFormat {
  let formatter = formatters.get(zone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone: zone, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric',
      hour: 'numeric', minute: 'numeric', second: 'numeric',
    });
    formatters.set(zone, formatter);
  }
  return formatter;
}

export function isValidZone(zone: unknown): zone is string {
  if (typeof zone !== 'string' || zone.trim() === '') return false;
  try {
    formatterFor(zone.trim());
    return true;
  } catch {
    return false;
  }
}

/** The wall clock of an instant (milliseconds) in the zone. */
export function wallTimeAt(millis: number, zone: string): WallTime {
  const parts: Record<string, number> = {};
  for (const part of formatterFor(zone).formatToParts(new Date(millis))) {
    if (part.type !== 'literal') parts[part.type] = Number(part.value);
  }
  return {
    year: parts.year, month: parts.month, day: parts.day,
    hour: parts.hour === 24 ? 0 : parts.hour, minute: parts.minute, second: parts.second,
  };
}

function wallAsUtc(wall: WallTime): number {
  const date = new Date(0);
  date.setUTCFullYear(wall.year, wall.month - 1, wall.day);
  date.setUTCHours(wall.hour, wall.minute, wall.second, 0);
  return date.getTime();
}

function daysInMonth(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

export interface CalendarDate {
  year: number;
  month: number;
  day: number;
}

/** "YYYY-M-D" or "YYYY/M/D", else day first "D/M/YYYY" or "D-M-YYYY"; the date must exist. */
export function parseDate(text: unknown): CalendarDate | null {
  if (typeof text !== 'string') return null;
  const value = text.trim();
  let match = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})$/.exec(value);
  let parsed: CalendarDate | null = null;
  if (match) parsed = { year: Number(match[1]), month: Number(match[2]), day: Number(match[3]) };
  else {
    match = /^(\d{1,2})[/-](\d{1,2})[/-](\d{4})$/.exec(value);
    if (match) parsed = { year: Number(match[3]), month: Number(match[2]), day: Number(match[1]) };
  }
  if (!parsed || parsed.month < 1 || parsed.month > 12 || parsed.day < 1) return null;
  return parsed.day <= daysInMonth(parsed.year, parsed.month) ? parsed : null;
}

export interface ClockTime {
  hour: number;
  minute: number;
  second: number;
}

/** "H:MM[:SS]" on a 24-hour clock, or with am/pm on a 12-hour one. */
export function parseTime(text: unknown): ClockTime | null {
  if (typeof text !== 'string') return null;
  const value = text.toLowerCase().replace(/[.\s\u00a0]/g, '');
  const match = /^(\d{1,2}):(\d{2})(?::(\d{2}))?(am|pm)?$/.exec(value);
  if (!match) return null;
  let hour = Number(match[1]);
  const minute = Number(match[2]);
  const second = match[3] === undefined ? 0 : Number(match[3]);
  const meridiem = match[4];
  if (meridiem) {
    if (hour < 1 || hour > 12) return null;
    if (meridiem === 'am' && hour === 12) hour = 0;
    else if (meridiem === 'pm' && hour < 12) hour += 12;
  }
  if (hour > 23 || minute > 59 || second > 59) return null;
  return { hour, minute, second };
}

const pad = (value: number) => String(value).padStart(2, '0');

/** The form's date and time fields for a stored `day`; null for no day or an invalid zone. */
export function wallFieldsOf(day: unknown, zone: string): { date: string; time: string } | null {
  const seconds = Number(day);
  if (typeof day !== 'number' || !Number.isFinite(seconds) || seconds <= 0 || !isValidZone(zone)) return null;
  const wall = wallTimeAt(seconds * 1000, zone.trim());
  return { date: `${wall.year}-${pad(wall.month)}-${pad(wall.day)}`, time: `${pad(wall.hour)}:${pad(wall.minute)}` };
}

export type DayResult = { ok: true; day: number } | { ok: false; message: string };

/**
 * `day` for the wall date and time in the zone. A stored day that still reads
 * the same date, hour and minute is returned unchanged, so its seconds survive
 * an edit that did not touch the pickup. On a backward clock change the
 * earlier instant wins; a wall time skipped by a forward change is refused.
 */
export function dayFromWall(date: unknown, time: unknown, zone: string, storedDay?: unknown): DayResult {
  const calendar = parseDate(date);
  const clock = parseTime(time);
  if (!calendar || !clock || !isValidZone(zone)) return { ok: false, message: dayMessages.invalid };
  const tz = zone.trim();
  const wanted: WallTime = { ...calendar, ...clock };
  if (typeof storedDay === 'number' && Number.isFinite(storedDay) && storedDay > 0) {
    const stored = wallTimeAt(storedDay * 1000, tz);
    if (stored.year === wanted.year && stored.month === wanted.month && stored.day === wanted.day
      && stored.hour === wanted.hour && stored.minute === wanted.minute) return { ok: true, day: storedDay };
  }
  const wall = wallAsUtc(wanted);
  const hour = 3_600_000;
  const offsets = new Set<number>();
  for (let q = -36; q <= 36; q += 6) {
    const instant = wall + q * hour;
    offsets.add(wallAsUtc(wallTimeAt(instant, tz)) - instant);
  }
  const candidates = [...offsets]
    .map((offset) => wall - offset)
    .filter((candidate) => wallAsUtc(wallTimeAt(candidate, tz)) === wall)
    .sort((a, b) => a - b);
  if (candidates.length === 0) return { ok: false, message: dayMessages.gap(tz) };
  return { ok: true, day: Math.floor(candidates[0] / 1000) };
}

/** "Tuesday, March 5, 2025 · 2:05 PM · America/New_York" under the picker. */
export function pickupSummary(date: string, time: string, zone: string): string {
  const calendar = parseDate(date);
  const clock = parseTime(time);
  const dayText = calendar
    ? new Intl.DateTimeFormat('en-US', { timeZone: 'UTC', weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' })
      .format(new Date(Date.UTC(calendar.year, calendar.month - 1, calendar.day, 12)))
    : 'Choose the pickup day';
  const timeText = clock
    ? `${clock.hour % 12 === 0 ? 12 : clock.hour % 12}:${pad(clock.minute)} ${clock.hour < 12 ? 'AM' : 'PM'}`
    : 'Choose the pickup time';
  return isValidZone(zone) ? `${dayText} · ${timeText} · ${zone.trim()}` : `${dayText} · ${timeText}`;
}
