/** Shared readings of the report engine: path walking, time formatting, number parsing. */
import { DateTime } from 'luxon';

export type Data = Record<string, unknown>;

export interface ReportContext {
  /** The company time zone chosen for the report. */
  timezone?: string;
  /** Status names by id. */
  statusMap?: Record<string, string>;
  /** Status names by id, per status type (`reservation`, `driver`, `trip`, `payment`). */
  statusMaps?: Record<string, Record<string, string>>;
}

export const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
export const mapOf = (value: unknown): Data => (isMap(value) ? value : {});
export const isBlank = (value: unknown): boolean => value === null || value === undefined || value === '';

/** A stored instant object: the SDK's timestamp or a Date. */
export function isInstantObject(value: unknown): value is Date | { toDate(): Date } {
  return value instanceof Date || (isMap(value) && typeof value.toDate === 'function');
}
export const instantIso = (value: Date | { toDate(): Date }): string =>
  (value instanceof Date ? value : value.toDate()).toISOString();

/** The reservation's zone: its company profile's, else the report's, else the system's. */
export function resolveReservationTimezone(reservation: unknown, context: ReportContext = {}): string {
  const zone = mapOf(mapOf(reservation).companyProfile).timeZone;
  if (typeof zone === 'string' && zone.trim() !== '') return zone.trim();
  return context.timezone || Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

export const displayFormat = "yyyy-MM-dd hh:mm a '('HH:mm' HS)'";

/** "2024-03-05 02:30 PM (14:30 HS)" in the zone. */
export function displayTime(ms: number, zone: string): string {
  return DateTime.fromMillis(ms, { zone }).setLocale('en-US').toFormat(displayFormat);
}

/** Leading decimal number of a value; null for null, absent, empty or non-numeric values. */
export function numberIn(value: unknown): number | null {
  if (isBlank(value)) return null;
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  const match = /^\s*[-+]?(\d+\.?\d*|\.\d+)/.exec(String(value));
  return match ? Number(match[0]) : null;
}

/** Walks a dot path (`a[]` every item, `a[3]` one item); lists for `[]` paths, else the first value. */
export function walkPath(root: unknown, path: string): unknown {
  let candidates: unknown[] = [root];
  for (const segment of path.split('.').filter((part) => part !== '')) {
    const match = /^(.*?)(?:\[(\d*)\])?$/.exec(segment)!;
    const [, name, index] = match;
    const next: unknown[] = [];
    for (const candidate of candidates) {
      if (!isMap(candidate) && !Array.isArray(candidate)) continue;
      const member = name === '' ? candidate : (candidate as Data)[name];
      if (member === undefined) continue;
      if (index === undefined) next.push(member);
      else if (!Array.isArray(member)) continue;
      else if (index === '') next.push(...member);
      else if (Number(index) < member.length) next.push(member[Number(index)]);
    }
    candidates = next;
  }
  const values = candidates.map((value) => (isInstantObject(value) ? instantIso(value) : value));
  if (path.includes('[]')) return values;
  return values.length > 0 ? values[0] : null;
}
