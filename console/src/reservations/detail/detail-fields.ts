/**
 * What the reservation detail reads from a record: names, addresses, labels,
 * the trip's zone and dates, and the pieces of the header actions (the tab
 * in the address, the prompt of a duplicate).
 */
import type { DocumentData } from '@/platform/types';
import { instantMillis } from '@/reservations/instant';
import { fieldOf } from '@/reservations/record-fields';
import type { StatusRecord } from '@/reservations/status-labels';

export const dash = '—';

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
}

export function firstText(...values: unknown[]): string {
  for (const value of values) {
    const found = text(value);
    if (found) return found;
  }
  return '';
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '';
}

// ---------------------------------------------------------------- the address

export const detailTabs = ['overview', 'rates', 'people', 'dispatch', 'payments', 'messages', 'logs', 'data'] as const;
export type DetailTab = (typeof detailTabs)[number];

export function tabFromQuery(value: unknown): DetailTab {
  return detailTabs.find((tab) => tab === value) ?? 'overview';
}

/** The assignment dialog the address asks for once the reservation is loaded, if any. */
export function assignmentFromQuery(tab: unknown, mode: unknown): 'offers' | 'direct' | null {
  if (tab !== 'dispatch' || (mode !== 'offers' && mode !== 'direct')) return null;
  return mode;
}

// ---------------------------------------------------------------- names and money

export function displayName(value: unknown): string {
  if (typeof value === 'string') return value.trim() || dash;
  if (typeof value === 'number') return String(value);
  if (value === null || typeof value !== 'object') return dash;
  const record = value as DocumentData;
  const full = [text(record.firstName), text(record.lastName)].filter(Boolean).join(' ');
  return firstText(record.displayName, record.companyName, record.name) || full || firstText(record.email, record.id) || dash;
}

export function currencyOf(record: DocumentData): string {
  return firstText(fieldOf(record.commerce, 'currency'), record.currency, fieldOf(record.companyProfile, 'currency')) || 'USD';
}

export function timeZoneOf(record: DocumentData): string {
  return firstText(fieldOf(record.companyProfile, 'timeZone'), record.timeZone, record.timezone) || 'UTC';
}

export function money(value: unknown): string {
  const n = Number(value);
  return (Number.isFinite(n) ? n : 0).toFixed(2);
}

export function reservationNumber(record: DocumentData | null, routeId: string): string {
  return firstText(record?.readableId, record?.id) || routeId;
}

// ---------------------------------------------------------------- statuses

/** A status value's label; "Unknown" when there is none. */
export function statusLabelOf(value: unknown, statuses: readonly StatusRecord[]): string {
  if (!present(value)) return 'Unknown';
  if (typeof value === 'object') {
    const record = value as DocumentData;
    return firstText(record.name, record.label, record.status) || 'Unknown';
  }
  const id = String(value);
  const found = statuses.find((status) => status.id === id);
  return firstText(found?.name) || id;
}

export function isCancelled(label: string): boolean {
  return /cancel/i.test(label);
}

export type Tone = 'success' | 'danger' | 'warning';

export function statusTone(label: string): Tone {
  if (/cancel|late|fail/i.test(label)) return 'danger';
  if (/confirm|paid|complete|assign/i.test(label)) return 'success';
  return 'warning';
}

// ---------------------------------------------------------------- people

export function driverOf(record: DocumentData): string {
  const driver = [record.assignedDriver, record.driver, record.offerAssigned].find(present);
  return displayName(driver);
}

export function passengersOf(record: DocumentData): DocumentData[] {
  if (Array.isArray(record.passengers) && record.passengers.length > 0) {
    return record.passengers.filter((p): p is DocumentData => p !== null && typeof p === 'object');
  }
  return record.passenger && typeof record.passenger === 'object' ? [record.passenger as DocumentData] : [];
}

/** First letters of the first two words of the name, upper-cased. */
export function initials(name: string): string {
  const letters = name.split(/\s+/).filter((word) => word && word !== dash).slice(0, 2).map((word) => word[0]);
  return letters.join('').toUpperCase() || '?';
}

// ---------------------------------------------------------------- places and dates

export function addressOf(place: unknown): string {
  if (typeof place === 'string') return place.trim() || dash;
  return firstText(fieldOf(place, 'formatted_address'), fieldOf(place, 'formattedAddress'), fieldOf(place, 'description'), fieldOf(place, 'address')) || dash;
}

export function stopsOf(record: DocumentData): DocumentData[] {
  return Array.isArray(record.waypoints) ? record.waypoints.filter((s): s is DocumentData => s !== null && typeof s === 'object') : [];
}

export function stopText(stop: DocumentData): string {
  const wait = Number(stop.waitingTime);
  return wait > 0 ? `${addressOf(stop)} · wait ${wait} min` : addressOf(stop);
}

export function distanceText(record: DocumentData): string {
  const meters = Number(record.distanceMeters);
  if (present(record.distanceMeters) && Number.isFinite(meters)) {
    return fieldOf(record.commerce, 'distanceUnit') === 'km' ? `${(meters / 1000).toFixed(2)} km` : `${(meters / 1609.344).toFixed(2)} mi`;
  }
  const miles = Number(record.miles);
  if (present(record.miles) && Number.isFinite(miles)) return `${miles.toFixed(2)} ${firstText(fieldOf(record.commerce, 'distanceUnit')) || 'mi'}`;
  return dash;
}

export function flightText(record: DocumentData): string {
  const airline = firstText(record.flightAirline, fieldOf(record.flightPack, 'airline'));
  const number = firstText(record.flightNumber, fieldOf(record.flightPack, 'number'));
  return [airline, number].filter(Boolean).join(' ') || dash;
}

export function listText(values: unknown, names: (value: unknown) => string = displayName): string {
  if (!Array.isArray(values) || values.length === 0) return dash;
  const shown = values.map(names).filter((name) => name && name !== dash);
  return shown.join(', ') || dash;
}

/** Medium date and short time in the trip's zone (the machine's when the zone is unknown). */
export function formatDateTime(value: unknown, timeZone: string): string {
  const millis = instantMillis(value);
  if (millis === null) return dash;
  const options: Intl.DateTimeFormatOptions = { dateStyle: 'medium', timeStyle: 'short' };
  try {
    return new Intl.DateTimeFormat('en-US', { ...options, timeZone }).format(millis);
  } catch {
    return new Intl.DateTimeFormat('en-US', options).format(millis);
  }
}

export function pickupOf(record: DocumentData): unknown {
  return [record.day, record.pickupDate, record.date].find(present);
}

// ---------------------------------------------------------------- duplicate prompt

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

/** The proposed pickup: a day later (duplicate) or an hour later (round trip), as local "YYYY-MM-DD HH:mm". */
export function proposedPickup(day: unknown, roundTrip: boolean): string {
  const millis = instantMillis(day) ?? Date.now();
  const at = new Date(millis);
  if (roundTrip) at.setHours(at.getHours() + 1);
  else at.setDate(at.getDate() + 1);
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

/** Unix seconds of a local "YYYY-MM-DD HH:mm" answer; null when it cannot be read. */
export function parsePickup(answer: string): number | null {
  const match = /^\s*(\d{4})-(\d{1,2})-(\d{1,2})\s+(\d{1,2}):(\d{2})\s*$/.exec(answer);
  if (!match) return null;
  const [year, month, date, hours, minutes] = match.slice(1).map(Number);
  const at = new Date(year, month - 1, date, hours, minutes);
  const valid = at.getFullYear() === year && at.getMonth() === month - 1 && at.getDate() === date && at.getHours() === hours
    && hours < 24 && minutes < 60;
  return valid ? Math.floor(at.getTime() / 1000) : null;
}

/**
 * The exact seconds of the original pickup carry over when the answer names the
 * proposed minute; a minute-precise answer would otherwise drop them.
 */
export function duplicateDay(answer: string, day: unknown, roundTrip: boolean): number | null {
  const seconds = parsePickup(answer);
  if (seconds === null) return null;
  const millis = instantMillis(day);
  if (millis !== null && answer.trim() === proposedPickup(day, roundTrip)) {
    const at = new Date(millis);
    if (roundTrip) at.setHours(at.getHours() + 1);
    else at.setDate(at.getDate() + 1);
    return Math.floor(at.getTime() / 1000);
  }
  return seconds;
}

// ---------------------------------------------------------------- offers

/** Offers loaded from the subcollection, else the record's own, each with an id. */
export function offersOf(loaded: readonly DocumentData[], record: DocumentData): DocumentData[] {
  const source = loaded.length > 0 ? loaded : Array.isArray(record.offers) ? (record.offers as unknown[]) : [];
  return source
    .filter((offer): offer is DocumentData => offer !== null && typeof offer === 'object')
    .map((offer, position) => ({ ...offer, id: firstText(offer.id, offer.code) || String(position) }));
}
