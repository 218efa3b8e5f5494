/**
 * Linked drivers as the dashboard shows them: one plain view per shared driver record (whatever
 * shape the driver app stored), their order, search, pages and the age texts. Pure rules; the
 * panel and the map read only these views.
 */
import type { LatLng } from '@/platform/types';

type Data = Record<string, unknown>;

export interface DriverJob {
  id: string;
  readableId: string;
  status: string;
  label: string;
  profileLabel: string;
  raw: Data;
}

export interface DriverView {
  key: string;
  name: string;
  email: string;
  status: string;
  sharing: boolean;
  position: LatLng | null;
  /** Epoch milliseconds of the shared position's time; 0 when unknown. */
  updated: number;
  placeLabel: string;
  detail: string;
  initials: string;
  color: string;
  activeJob: DriverJob | null;
}

export const driverColors = {
  missing: '#9aa3aa',
  green: '#20b66a',
  yellow: '#d8aa1d',
  orange: '#dc762d',
  red: '#e05259',
} as const;

export const pageSize = 5;

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '');

function firstText(record: Data, keys: readonly string[]): string {
  for (const key of keys) {
    const value = text(record[key]);
    if (value) return value;
  }
  return '';
}

function finite(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  return Number.isFinite(n) ? n : null;
}

const latKeys = ['lat', 'latitude', '_lat'] as const;
const lngKeys = ['lng', 'longitude', 'lon', '_long'] as const;
const positionHolders = ['position', 'coordinate', 'coordinates', 'location', 'geoPoint', 'geopoint'] as const;

function firstNumber(record: Data, keys: readonly string[]): number | null {
  for (const key of keys) {
    const n = finite(record[key]);
    if (n !== null) return n;
  }
  return null;
}

/** The point a record holds directly, if it is a real one: 0,0 is an unset position, not a place. */
export function pointOf(value: unknown): LatLng | null {
  if (!isMap(value)) return null;
  const lat = firstNumber(value, latKeys);
  const lng = firstNumber(value, lngKeys);
  if (lat === null || lng === null) return null;
  if (Math.abs(lat) < 0.000001 && Math.abs(lng) < 0.000001) return null;
  // Out-of-range numbers would break the map; they are no position either.
  if (Math.abs(lat) > 90 || Math.abs(lng) > 180) return null;
  return { lat, lng };
}

/** The first position found on the record, then under its usual holder keys. */
export function positionOf(record: Data): LatLng | null {
  const direct = pointOf(record);
  if (direct) return direct;
  for (const key of positionHolders) {
    const found = pointOf(record[key]);
    if (found) return found;
  }
  return null;
}

/** Epoch milliseconds of a time value: above 1e12 a number is milliseconds, else seconds. */
export function timeMillis(value: unknown): number {
  if (value === null || value === undefined) return 0;
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value.getTime() : 0;
  if (typeof value === 'number') {
    if (!Number.isFinite(value) || value <= 0) return 0;
    return value > 1e12 ? value : value * 1000;
  }
  if (typeof value === 'string') {
    if (value.trim() === '') return 0;
    const numeric = Number(value);
    if (Number.isFinite(numeric)) return timeMillis(numeric);
    const parsed = Date.parse(value);
    return Number.isFinite(parsed) && parsed > 0 ? parsed : 0;
  }
  if (isMap(value)) {
    if (typeof value.toMillis === 'function') {
      const ms = Number((value.toMillis as () => unknown)());
      return Number.isFinite(ms) && ms > 0 ? ms : 0;
    }
    const seconds = finite(value.seconds) ?? finite(value._seconds);
    return seconds !== null && seconds > 0 ? seconds * 1000 : 0;
  }
  return 0;
}

const timeKeys = ['updatedAtMillis', 'updatedAt', 'timestamp', 'sharedAt', 'lastSeenAt'] as const;
const addressKeys = ['formattedAddress', 'formatted_address', 'address', 'placeLabel'] as const;

function updatedOf(record: Data): number {
  for (const key of timeKeys) {
    const ms = timeMillis(record[key]);
    if (ms > 0) return ms;
  }
  return 0;
}

/** The geocoding cache key of a position: four decimals. */
export function positionKey(point: LatLng): string {
  return `${point.lat.toFixed(4)},${point.lng.toFixed(4)}`;
}

export function initialsOf(name: string): string {
  const letters = name.trim().split(/\s+/).filter(Boolean).slice(0, 2).map((word) => word[0]).join('').toUpperCase();
  return letters || 'DR';
}

function jobStatusOf(job: Data): string {
  const label = text(job.tripStatusLabel);
  if (label) return label;
  if (isMap(job.tripStatus)) return text(job.tripStatus.name);
  return text(job.tripStatus);
}

function jobOf(value: unknown): DriverJob | null {
  if (!isMap(value)) return null;
  const id = text(value.id);
  if (!id) return null;
  const readableId = text(value.readableId) || id;
  const status = jobStatusOf(value);
  const profile = text(value.companyProfileName);
  return {
    id,
    readableId,
    status,
    label: status ? `Reservation #${readableId} · ${status}` : `Reservation #${readableId}`,
    profileLabel: profile ? `Profile: ${profile}` : '',
    raw: value,
  };
}

function colorOf(status: string, markerColor: unknown): string {
  if (status === 'missing') return driverColors.missing;
  if (status === 'stale') return driverColors.red;
  const named = text(markerColor).toLowerCase();
  if (named === 'yellow' || named === 'orange' || named === 'red') return driverColors[named];
  return driverColors.green;
}

/**
 * The view of one shared driver, or null for a record nobody can be told apart by.
 * `geocoded` holds reverse-geocoded addresses by position key.
 */
export function driverView(value: unknown, geocoded: ReadonlyMap<string, string> = new Map()): DriverView | null {
  if (!isMap(value)) return null;
  const key = firstText(value, ['uid', 'id', 'email']);
  if (!key) return null;
  const email = text(value.email);
  const joined = [text(value.firstName), text(value.lastName)].filter(Boolean).join(' ');
  const given = text(value.displayName) || text(value.name) || joined || email;
  const name = given || 'Driver';
  const status = (text(value.liveLocationStatus) || (value.shared ? 'sharing' : 'missing')).toLowerCase();
  const sharing = status === 'sharing' || value.sharing === true || value.shared === true;
  const position = positionOf(value);
  const address = firstText(value, addressKeys);
  const placeLabel = address || (position ? geocoded.get(positionKey(position)) ?? '' : '');
  const activeJob = jobOf(value.activeJob);
  const detail = activeJob ? activeJob.label
    : address || email || (position ? `${position.lat.toFixed(4)}, ${position.lng.toFixed(4)}` : 'Location sharing off');
  return {
    key,
    name,
    email,
    status,
    sharing,
    position,
    updated: updatedOf(value),
    placeLabel,
    detail,
    // The stand-in name "Driver" has no initials of its own.
    initials: initialsOf(given),
    color: colorOf(status, value.markerColor),
    activeJob,
  };
}

export function driverViews(records: readonly unknown[], geocoded: ReadonlyMap<string, string> = new Map()): DriverView[] {
  return records.map((record) => driverView(record, geocoded)).filter((view): view is DriverView => view !== null);
}

/** Drivers at work first, then the sharing ones, then the freshest, then by name. */
export function sortDrivers(views: readonly DriverView[]): DriverView[] {
  return [...views].sort((a, b) =>
    Number(Boolean(b.activeJob)) - Number(Boolean(a.activeJob))
    || Number(b.sharing) - Number(a.sharing)
    || b.updated - a.updated
    || a.name.localeCompare(b.name));
}

export function searchDrivers(views: readonly DriverView[], term: string): DriverView[] {
  const needle = term.trim().toLowerCase();
  if (!needle) return [...views];
  return views.filter((view) => view.name.toLowerCase().includes(needle) || view.email.toLowerCase().includes(needle));
}

export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

export function clampPage(page: number, total: number): number {
  return Math.min(Math.max(1, Math.floor(page) || 1), pageCount(total));
}

export function pageOf<T>(items: readonly T[], page: number): T[] {
  const start = (clampPage(page, items.length) - 1) * pageSize;
  return items.slice(start, start + pageSize);
}

/** The page (1-based) on which the item at `index` stands. */
export function pageOfIndex(index: number): number {
  return Math.floor(Math.max(0, index) / pageSize) + 1;
}

/** "1–5 of 12"; "0 drivers" when nothing is listed. */
export function rangeText(page: number, total: number): string {
  if (total === 0) return '0 drivers';
  const first = (clampPage(page, total) - 1) * pageSize + 1;
  const last = Math.min(total, first + pageSize - 1);
  return `${first}–${last} of ${total}`;
}

export function headerCount(views: readonly DriverView[]): string {
  const sharing = views.filter((view) => view.sharing).length;
  return `${sharing} / ${views.length} ${views.length === 1 ? 'linked driver' : 'linked drivers'}`;
}

const minute = 60_000;
const hour = 60 * minute;
const day = 24 * hour;

/** The footer's age of the last load. */
export function lastUpdateText(lastUpdatedAt: number, now: number): string {
  if (!lastUpdatedAt) return 'Waiting for first update';
  const age = Math.max(0, now - lastUpdatedAt);
  if (age < 10_000) return 'Updated just now';
  if (age < minute) return `Updated ${Math.floor(age / 1000)}s ago`;
  return `Updated ${Math.floor(age / minute)}m ago`;
}

/** A driver's age of its shared position. */
export function driverTimeText(view: Pick<DriverView, 'updated' | 'status' | 'sharing'>, now: number): string {
  if (!view.updated) return view.status === 'missing' ? 'No shared location received yet' : 'Location time unavailable';
  const age = Math.max(0, now - view.updated);
  if (view.sharing && age < minute) return 'Updated just now';
  if (view.sharing && age < hour) return `Updated ${Math.floor(age / minute)}m ago`;
  if (age < hour) return `Last shared ${Math.floor(age / minute)}m ago`;
  if (age < day) return `Last shared ${Math.floor(age / hour)}h ago`;
  return `Last shared ${Math.floor(age / day)}d ago`;
}

export interface RouteStop {
  label: string;
  position: LatLng;
}

function stopPoint(value: unknown): LatLng | null {
  return isMap(value) ? positionOf(value) : null;
}

/** The job's pickup "PU", stops "W1"…, drop-off "DO", each where a position is found. */
export function routeStops(job: DriverJob | null): RouteStop[] {
  if (!job) return [];
  const stops: RouteStop[] = [];
  const pu = stopPoint(job.raw.pu);
  if (pu) stops.push({ label: 'PU', position: pu });
  const waypoints = Array.isArray(job.raw.waypoints) ? job.raw.waypoints : [];
  waypoints.forEach((waypoint, index) => {
    const point = stopPoint(waypoint);
    if (point) stops.push({ label: `W${index + 1}`, position: point });
  });
  const drop = stopPoint(job.raw.do);
  if (drop) stops.push({ label: 'DO', position: drop });
  return stops;
}
