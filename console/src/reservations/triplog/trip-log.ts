/**
 * The trip activity log: the driver app's job-log events in time order, each
 * with its label, style, timestamp text and reported location.
 */
import type { DocumentData } from '@/platform/types';
import { fieldOf } from '@/reservations/record-fields';
import { tripStatusIds, type StatusRecord } from '@/reservations/status-labels';

export type TripLogVariant = 'detail' | 'form';

/** Event times above this are milliseconds (job logs use their own boundary). */
export const jobLogMillisBoundary = 9999999999;

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
}

function firstText(...values: unknown[]): string {
  for (const value of values) {
    const found = text(value);
    if (found) return found;
  }
  return '';
}

function secondsOfNumber(n: number): number {
  return n > jobLogMillisBoundary ? n / 1000 : n;
}

/** Unix seconds of the event, or null when it carries no time. */
export function eventSeconds(log: DocumentData): number | null {
  if (typeof log.unixTimestamp === 'number' && Number.isFinite(log.unixTimestamp)) return log.unixTimestamp;
  const created = log.createdAt;
  if (created instanceof Date) return Number.isFinite(created.getTime()) ? created.getTime() / 1000 : null;
  if (typeof created === 'number') return Number.isFinite(created) ? secondsOfNumber(created) : null;
  if (typeof created === 'string' && created.trim() !== '') {
    const parsed = Date.parse(created);
    return Number.isFinite(parsed) ? parsed / 1000 : null;
  }
  if (created !== null && typeof created === 'object') {
    const record = created as DocumentData;
    const seconds = typeof record.seconds === 'number' ? record.seconds : record._seconds;
    if (typeof seconds === 'number' && Number.isFinite(seconds)) return seconds;
    const date = typeof record.toDate === 'function' ? (record.toDate as () => Date)() : null;
    if (date instanceof Date && Number.isFinite(date.getTime())) return date.getTime() / 1000;
  }
  return null;
}

export interface TripEvent {
  log: DocumentData;
  seconds: number | null;
}

/** Ascending by time; events without a time go last, in their given order. */
export function sortEvents(logs: readonly DocumentData[]): TripEvent[] {
  return logs
    .map((log, position) => ({ log, seconds: eventSeconds(log), position }))
    .sort((a, b) => {
      if (a.seconds === null || b.seconds === null) return (a.seconds === null ? 1 : 0) - (b.seconds === null ? 1 : 0) || a.position - b.position;
      return a.seconds - b.seconds || a.position - b.position;
    })
    .map(({ log, seconds }) => ({ log, seconds }));
}

/** `type`, else `tripStatus`, else `eventType`; an object gives its `id`, else `status`. */
export function eventKey(log: DocumentData): string {
  const value = [log.type, log.tripStatus, log.eventType].find((v) => v !== null && v !== undefined && v !== '');
  if (value !== null && typeof value === 'object') return firstText(fieldOf(value, 'id'), fieldOf(value, 'status'));
  return text(value);
}

const fixedLabels: Record<string, string> = {
  [tripStatusIds.notAssigned]: 'Not assigned',
  [tripStatusIds.onTheWay]: 'On the way',
  [tripStatusIds.onLocation]: 'On location',
  [tripStatusIds.passengerOnBoard]: 'Passenger on board',
  [tripStatusIds.droppedOff]: 'Dropped off',
};

function stopNumber(log: DocumentData): number {
  const raw = [log.stopNumber, log.completedWaypointCount].find((v) => v !== null && v !== undefined && v !== '');
  const n = Math.round(Number(raw));
  return Number.isFinite(n) ? n : 0;
}

/** "tripArrivedAtStop" reads "Trip arrived at stop". */
export function humanizeKey(key: string): string {
  const words = key.replace(/([a-z0-9])([A-Z])/g, '$1 $2').replace(/[-_]+/g, ' ').replace(/\s+/g, ' ').trim().toLowerCase();
  return words ? words.charAt(0).toUpperCase() + words.slice(1) : '';
}

export function eventLabel(log: DocumentData, statuses: readonly StatusRecord[], variant: TripLogVariant): string {
  const own = text(log.eventLabel);
  if (own) return own;
  const key = eventKey(log);
  if (!key) return 'Unknown';
  if (fixedLabels[key]) return fixedLabels[key];
  if (key === 'tripStatusStop' || key === 'tripArrivedAtStop') {
    const n = stopNumber(log);
    return n > 0 ? `Arrived at stop #${n}` : 'Arrived at stop';
  }
  if (key === 'tripDepartureAfterStop') {
    const n = stopNumber(log);
    return n > 0 ? `Start trip after stop #${n}` : 'Start trip after stop';
  }
  const candidates = variant === 'form' ? statuses.filter((status) => status.type === 'trip') : statuses;
  const name = text(candidates.find((status) => status.id === key)?.name);
  if (name && !(variant === 'detail' && name === 'Unknown')) return name === 'Picked up' ? 'Passenger on board' : name;
  return humanizeKey(key) || 'Unknown';
}

export type EventStyle = 'neutral' | 'on-way' | 'on-location' | 'on-board' | 'at-stop' | 'dropped-off';

export function eventStyle(log: DocumentData): EventStyle {
  switch (eventKey(log)) {
    case tripStatusIds.onTheWay:
    case 'tripDepartureAfterStop':
      return 'on-way';
    case tripStatusIds.onLocation:
      return 'on-location';
    case tripStatusIds.passengerOnBoard:
      return 'on-board';
    case 'tripStatusStop':
    case 'tripArrivedAtStop':
      return 'at-stop';
    case tripStatusIds.droppedOff:
      return 'dropped-off';
    default:
      return 'neutral';
  }
}

function formatIn(seconds: number, timeZone: string | undefined): string {
  const at = seconds * 1000;
  const date = new Intl.DateTimeFormat('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric', timeZone }).format(at);
  const time = new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit', hour12: true, timeZone }).format(at);
  const clock = new Intl.DateTimeFormat('en-US', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone }).format(at);
  return `${date}, ${time} (${clock} HS)`;
}

/** "{weekday, month day, year, h:mm AM} ({HH:mm} HS)" in the trip's zone; "Pending timestamp" without time. */
export function timestampText(seconds: number | null, timeZone: string): string {
  if (seconds === null) return 'Pending timestamp';
  try {
    return formatIn(seconds, timeZone);
  } catch {
    return formatIn(seconds, undefined);
  }
}

export function unixText(seconds: number | null): string {
  return seconds === null ? '—' : String(Math.floor(seconds));
}

function coordinate(location: unknown, names: readonly string[]): number | null {
  const holders = [location, fieldOf(location, 'location'), fieldOf(location, 'coordinates')];
  for (const holder of holders) {
    for (const name of names) {
      const value = fieldOf(holder, name);
      const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
      if (Number.isFinite(n)) return n;
    }
  }
  return null;
}

export interface EventLocation {
  name: string;
  coordinates: string;
}

export function eventLocation(log: DocumentData): EventLocation {
  const location = log.actualLocation;
  const lat = coordinate(location, ['lat', 'latitude']);
  const lng = coordinate(location, ['lng', 'longitude', 'lon']);
  const name = firstText(
    log.actualLocationName, fieldOf(location, 'name'), fieldOf(location, 'description'), fieldOf(location, 'formatted_address'),
    fieldOf(location, 'address'), fieldOf(location, 'locationName'),
  );
  return { name, coordinates: lat !== null && lng !== null ? `${lat.toFixed(6)}, ${lng.toFixed(6)}` : 'Unavailable' };
}

export function eventAlert(log: DocumentData): string {
  if (log.droppedOutOfRange === true) return 'Dropoff out of range';
  if (log.onLocationOutOfRange === true) return 'On location out of range';
  if (log.stopOutOfRange === true) return 'Stop out of range';
  return '';
}

export function tripLogTexts(variant: TripLogVariant) {
  return {
    subtitle: variant === 'form' ? 'Driver trip status changes recorded for this reservation.' : 'Live status updates reported by the driver app.',
    emptyCopy: variant === 'form' ? 'Driver trip status changes will appear here.' : 'Driver trip status changes will appear here in real time.',
  };
}
