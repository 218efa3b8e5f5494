/**
 * What each cell of the reservations list shows, from a raw record and the
 * company's reference lists: labels, tones, the relative pickup label, the
 * compliance indicator and the assignment summary built from the offers.
 */
import type { DocumentData } from '@/platform/types';
import { canonicalDriverStatus, statusLabel, type StatusRecord } from '@/reservations/status-labels';
import { instantMillis } from '@/reservations/instant';
import { fieldOf } from '@/reservations/record-fields';

const dash = '—';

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

function isObject(value: unknown): value is DocumentData {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function fullName(value: unknown): string {
  return [text(fieldOf(value, 'firstName')), text(fieldOf(value, 'lastName'))].filter(Boolean).join(' ');
}

/** Name of a referenced object: display name, company name, name, first and last name, e-mail, id; else "—". */
export function displayName(value: unknown): string {
  if (typeof value === 'string') return value.trim() || dash;
  if (!isObject(value)) return dash;
  return firstText(value.displayName, value.companyName, value.name, fullName(value), value.email, value.id) || dash;
}

export function reservationNumber(record: DocumentData): string {
  return firstText(record.readableId, record.id);
}

// ---------------------------------------------------------------- places

/** Address text of a location: a string is its own address; else the first address field found. */
export function addressOf(location: unknown): string {
  if (typeof location === 'string') return location.trim();
  if (!isObject(location)) return '';
  const address = location.address;
  const place = location.location;
  return firstText(
    location.formatted_address, location.formattedAddress, typeof address === 'string' ? address : '',
    location.place_name, location.description, location.name,
    fieldOf(address, 'formatted_address'), fieldOf(address, 'formattedAddress'), fieldOf(address, 'address'),
    fieldOf(place, 'formatted_address'), fieldOf(place, 'formattedAddress'), fieldOf(place, 'address'),
  );
}

function firstAddress(candidates: unknown[]): string {
  for (const candidate of candidates) {
    const address = addressOf(candidate);
    if (address) return address;
  }
  return '';
}

export function pickupAddress(record: DocumentData): string {
  const locations = record.locations;
  return firstAddress([record.pu, record.pickup, fieldOf(locations, 'pu'), fieldOf(locations, 'pickup'), record.pickupLocation]);
}

export function dropoffAddress(record: DocumentData): string {
  const locations = record.locations;
  return firstAddress([record.do, record.dropoff, fieldOf(locations, 'do'), fieldOf(locations, 'dropoff'), record.dropoffLocation]);
}

export function stopAddresses(record: DocumentData): string[] {
  const locations = record.locations;
  const stops = [record.waypoints, record.stops, fieldOf(locations, 'waypoints'), fieldOf(locations, 'stops')].find(Array.isArray) as
    | unknown[]
    | undefined;
  return (stops ?? []).map((stop) => addressOf(stop) || 'Location not specified');
}

export interface RouteLine {
  code: string;
  address: string;
}

/** PU, the numbered stops, DO. */
export function routeLines(record: DocumentData): RouteLine[] {
  return [
    { code: 'PU', address: pickupAddress(record) || 'Pickup not specified' },
    ...stopAddresses(record).map((address, index) => ({ code: `ST ${index + 1}`, address })),
    { code: 'DO', address: dropoffAddress(record) || 'Drop-off not specified' },
  ];
}

// ---------------------------------------------------------------- people

function firstPassenger(record: DocumentData): unknown {
  const passengers = record.passengers;
  return Array.isArray(passengers) && isObject(passengers[0]) ? passengers[0] : record.passenger;
}

export function passengerName(record: DocumentData): string {
  const passenger = firstPassenger(record);
  const client = record.client;
  return firstText(fieldOf(passenger, 'name'), fullName(passenger), fieldOf(client, 'name'), fullName(client)) || 'Passenger not specified';
}

export function passengerContact(record: DocumentData): string {
  const passenger = firstPassenger(record);
  const client = record.client;
  return firstText(fieldOf(passenger, 'phone'), fieldOf(passenger, 'email'), fieldOf(client, 'phone'), fieldOf(client, 'email')) || dash;
}

// ---------------------------------------------------------------- references

function lastSegment(value: unknown): string {
  const id = text(value);
  return id.includes('/') ? id.slice(id.lastIndexOf('/') + 1) : id;
}

function referenceLabel(
  reference: unknown, idValue: unknown, fields: string[], records: readonly DocumentData[], fallback: string,
): string {
  if (isObject(reference)) {
    const label = firstText(...fields.map((field) => reference[field]));
    if (label) return label;
  }
  const id = lastSegment(typeof reference === 'string' ? reference : '') || lastSegment(idValue) || lastSegment(fieldOf(reference, 'id'));
  const found = id ? records.find((record) => record.id === id) : undefined;
  return (found && firstText(...fields.map((field) => found[field]))) || fallback;
}

export function vehicleTypeLabel(record: DocumentData, vehicleTypes: readonly DocumentData[]): string {
  return referenceLabel(record.vehicleType, record.vehicleTypeId, ['type', 'name', 'displayName'], vehicleTypes, 'Unavailable vehicle type');
}

export function jobTypeLabel(record: DocumentData, jobTypes: readonly DocumentData[]): string {
  return referenceLabel(record.jobType, record.jobTypeId, ['name', 'type', 'displayName'], jobTypes, 'Unavailable job type');
}

// ---------------------------------------------------------------- statuses and tones

export interface StatusOption {
  value: string;
  label: string;
}

export type Tone = 'danger' | 'warning' | 'success' | 'neutral';

export function statusTone(label: string): Tone {
  const lower = label.toLowerCase();
  if (/unassigned|cancel|declin|reject|late|block/.test(lower)) return 'danger';
  if (/offer|pre[ -]?assigned|hold|quote|pending|not started/.test(lower)) return 'warning';
  if (/assigned|accepted|confirm|paid|complete|drop/.test(lower)) return 'success';
  return 'neutral';
}

export type PaymentTone = 'paid' | 'partially-paid' | 'unpaid' | 'neutral';

export function paymentTone(label: string): PaymentTone {
  const normal = label.toLowerCase().replace(/[-_]/g, ' ').trim();
  if (normal === 'paid') return 'paid';
  if (normal === 'partially paid' || normal === 'partial' || normal === 'partiallypaid') return 'partially-paid';
  if (normal === 'unpaid') return 'unpaid';
  return 'neutral';
}

/** The driver status as the assignment card names it; nothing known reads "Pending review". */
export function driverStatusLabel(record: DocumentData, statuses: readonly StatusRecord[]): string {
  const label = canonicalDriverStatus(statusLabel(record.driverStatus, statuses)).trim();
  return label === '' || label === dash || label === 'Unknown' ? 'Pending review' : label;
}

/** A trip label as the list reads it: nothing, "—", "Unknown" and "Unassigned" all mean not started. */
export function tripLabel(value: unknown, statuses: readonly StatusRecord[]): string {
  const label = statusLabel(value, statuses).trim();
  if (label === '' || label === dash || label === 'Unknown' || label === 'Unassigned') return 'Not started';
  return label === 'Picked up' ? 'Passenger on board' : label;
}

// ---------------------------------------------------------------- compliance

export interface ComplianceIndicator {
  tone: 'neutral' | 'eligible' | 'pending';
  icon: string;
  label: string;
}

export function complianceIndicator(record: DocumentData, offers: readonly DocumentData[]): ComplianceIndicator {
  if (!record.dispatchingBaseSnapshot) return { tone: 'neutral', icon: 'info', label: 'Legacy trip' };
  if (record.tlcAssignmentSnapshot) return { tone: 'eligible', icon: 'verified_user', label: 'TLC verified' };
  if (offers.some((offer) => offer.tlcPreAssignmentVerification)) return { tone: 'pending', icon: 'assignment', label: 'TLC offer check recorded' };
  return { tone: 'pending', icon: 'pending_actions', label: 'TLC verification required' };
}

// ---------------------------------------------------------------- assignment summary

export interface AssignmentSummary {
  busy: boolean;
  offers: readonly DocumentData[];
  acceptedOffers: number;
  assignedDriver: unknown;
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '';
}

/** The offer's own label, canonical. */
function offerStatus(value: unknown, statuses: readonly StatusRecord[]): string {
  return canonicalDriverStatus(statusLabel(value, statuses));
}

/** Accepted offers and the assigned driver, from the record and its offers' timelines. */
export function assignmentSummary(
  record: DocumentData, offers: readonly DocumentData[], statuses: readonly StatusRecord[], busy = false,
): AssignmentSummary {
  let assignedDriver: unknown = present(record.assignedDriver) ? record.assignedDriver : present(record.driver) ? record.driver : null;
  let acceptedOffers = 0;
  for (const offer of offers) {
    const status = offerStatus(offer.status ?? offer.driverStatus, statuses);
    if (status === 'Accepted') acceptedOffers += 1;
    if (status !== 'Assigned') continue;
    const timeline = Array.isArray(offer.timeline) ? offer.timeline : [];
    let remembered: unknown = null;
    for (let index = timeline.length - 1; index >= 0; index -= 1) {
      const entry = timeline[index];
      const inCharge = fieldOf(entry, 'userInCharge');
      if (!isObject(inCharge)) continue;
      remembered ??= inCharge;
      if (offerStatus(fieldOf(entry, 'status'), statuses) === 'Assigned') {
        assignedDriver = inCharge;
        break;
      }
    }
    if (!present(assignedDriver)) {
      assignedDriver = remembered ?? { ...offer, ...(isObject(offer.general) ? offer.general : {}) };
    }
  }
  return { busy, offers, acceptedOffers, assignedDriver };
}

/** Name and phone of a driver value (an object, or an e-mail or uid text). */
export function driverName(driver: unknown): string {
  if (typeof driver === 'string') return driver.trim();
  if (!isObject(driver)) return '';
  return firstText(driver.displayName, driver.name, fullName(driver), driver.email, driver.uid, driver.id);
}

export function driverPhone(driver: unknown): string {
  return firstText(fieldOf(driver, 'phone'), fieldOf(driver, 'phoneNumber'));
}

export function assignmentIcon(label: string): string {
  if (label === 'Assigned') return 'verified';
  if (label === 'Offered') return 'local_offer';
  if (label === 'Unassigned') return 'person_off';
  if (label === 'Pre assigned') return 'pending_actions';
  if (label === 'On hold') return 'pause';
  return 'assignment_ind';
}

export function primaryAssignmentLabel(label: string): string {
  if (label === 'Offered') return 'Manage offers';
  if (label === 'Unassigned') return 'Offer drivers';
  return 'Manage';
}

/** "$120.5": shown when the driver is not unassigned and the amount is a positive number. */
export function driverAmountText(record: DocumentData, label: string): string {
  const amount = record.driverAmount;
  if (label === 'Unassigned' || typeof amount !== 'number' || !Number.isFinite(amount) || amount <= 0) return '';
  return `$${Number(amount.toFixed(2))}`;
}

// ---------------------------------------------------------------- pickup time

/** The trip's zone: the company profile's, else the record's own. */
export function tripTimeZone(record: DocumentData): string {
  return firstText(fieldOf(record.companyProfile, 'timeZone'), record.timeZone, record.timezone);
}

export function pickupMillis(record: DocumentData): number | null {
  for (const value of [record.day, record.pickupDate, record.date]) {
    const millis = instantMillis(value);
    if (millis !== null) return millis;
  }
  return null;
}

/** Formatters by zone and options: building one costs far more than formatting with it. */
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(zone: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${zone}|${JSON.stringify(options)}`;
  let format = formatters.get(key);
  if (format) return format;
  try {
    format = new Intl.DateTimeFormat('en-US', zone ? { ...options, timeZone: zone } : options);
  } catch {
    // An unknown zone name: the machine's own zone.
    format = new Intl.DateTimeFormat('en-US', options);
  }
  formatters.set(key, format);
  return format;
}

export interface PickupParts {
  date: string;
  time: string;
  zone: string;
  offset: string;
}

export function pickupParts(millis: number, zone: string): PickupParts {
  const instant = new Date(millis);
  const date = formatter(zone, { dateStyle: 'long' }).format(instant);
  const time = formatter(zone, { hour: '2-digit', minute: '2-digit', hour12: true }).format(instant);
  const resolved = formatter(zone, {}).resolvedOptions().timeZone;
  let offset = 'UTC';
  try {
    const part = formatter(zone, { timeZoneName: 'longOffset' }).formatToParts(instant).find((item) => item.type === 'timeZoneName');
    if (part?.value) offset = part.value.replace('GMT', 'UTC');
  } catch {
    offset = 'UTC';
  }
  return { date, time, zone: resolved, offset };
}

/** month/day/year of the pickup in the trip's zone: rows of one day share it. */
export function pickupDayKey(millis: number | null, zone: string): string {
  if (millis === null) return '';
  return formatter(zone, { month: 'numeric', day: 'numeric', year: 'numeric' }).format(new Date(millis));
}

export function pickupDayHeading(millis: number | null, zone: string): string {
  if (millis === null) return 'Date unavailable';
  return formatter(zone, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' }).format(new Date(millis));
}

export type RelativeState = 'imminent' | 'past' | 'future' | 'unavailable';

export interface RelativeLabel {
  label: string;
  state: RelativeState;
}

/** "IN 30 MINUTES", "A MINUTE AGO"…: the pickup against a clock the screen refreshes. */
export function relativeLabel(pickup: number | null, now: number): RelativeLabel {
  if (pickup === null) return { label: 'DATE UNAVAILABLE', state: 'unavailable' };
  const ahead = pickup - now;
  const state: RelativeState = ahead < 0 ? 'past' : ahead <= 60 * 60 * 1000 ? 'imminent' : 'future';
  const d = Math.abs(ahead) / 1000;
  const say = (amount: string) => (ahead >= 0 ? `IN ${amount}` : `${amount} AGO`);
  if (d < 45) return { label: 'NOW', state };
  if (d < 90) return { label: say('A MINUTE'), state };
  const minutes = Math.round(d / 60);
  if (minutes < 60) return { label: say(`${minutes} MINUTES`), state };
  const hours = Math.round(d / 3600);
  if (hours === 1) return { label: say('AN HOUR'), state };
  if (hours < 24) return { label: say(`${hours} HOURS`), state };
  const days = Math.round(d / 86400);
  if (days === 1) return { label: say('A DAY'), state };
  return { label: say(`${days} DAYS`), state };
}

// ---------------------------------------------------------------- money

export function amountText(value: number): string {
  return value.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

/** Currency code of the price cell. */
export function priceCurrency(record: DocumentData): string {
  return firstText(fieldOf(record.commerce, 'currency'), record.currency, fieldOf(record.companyProfile, 'currency')) || 'USD';
}

const excludedTransaction = /failed|declined|error|void|deleted|pending|cancelled/;

/** "2 transactions · 130.00", or "No transactions". */
export function transactionsText(record: DocumentData): string {
  const transactions = Array.isArray(record.transactions) ? record.transactions : [];
  let count = 0;
  let cents = 0;
  for (const transaction of transactions) {
    if (!isObject(transaction) || transaction.deleted || transaction.voided) continue;
    if (excludedTransaction.test(String(transaction.status ?? '').toLowerCase())) continue;
    const raw = [transaction.amount, transaction.paidAmount, transaction.value].find((value) => value !== null && value !== undefined);
    const amount = Number(raw);
    if (!Number.isFinite(amount)) continue;
    count += 1;
    cents += Math.round(amount * 100);
  }
  if (count === 0) return 'No transactions';
  return `${count} transaction${count === 1 ? '' : 's'} · ${amountText(cents / 100)}`;
}

/** Trip distance in miles for the route preview: the record's own, else the map's driving distance. */
export function routeMiles(record: DocumentData, mapMeters: number | null): number | null {
  for (const value of [record.miles, record.routeMiles, fieldOf(record.route, 'miles')]) {
    if (typeof value === 'number' && Number.isFinite(value)) return value;
  }
  return mapMeters !== null && Number.isFinite(mapMeters) ? mapMeters / 1609.344 : null;
}

export function milesText(miles: number): string {
  return String(Number(miles.toFixed(2)));
}
