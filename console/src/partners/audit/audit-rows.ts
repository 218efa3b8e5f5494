/**
 * The audit center's TLC trip records: booking sources, the partner and booker keys and their
 * options, the visible rows, the cell texts and the two CSV files.
 */
import { csvLine } from '@/finance/csv-text';
import { tlcColumns } from '@/finance/tlc-fields';

type Data = Record<string, unknown>;

export type BookingSource = 'korvane' | 'commercial_partner' | 'driver_owned_customer';

export const bookingSources: readonly { value: BookingSource; label: string }[] = [
  { value: 'korvane', label: 'KORVANE' },
  { value: 'commercial_partner', label: 'Commercial partners' },
  { value: 'driver_owned_customer', label: 'Customer booking support' },
];

export type AreaId = 'tlc' | 'black-car-fund';

export interface ComplianceArea {
  id: AreaId;
  title: string;
  category: string;
  short: string;
  icon: string;
  description: string;
}

export const complianceAreas: readonly ComplianceArea[] = [
  {
    id: 'tlc',
    title: 'TLC',
    category: 'COMPLIANCE AREA 01',
    short: 'TLC requirements and records',
    icon: 'assignment',
    description: 'TLC audit information for commercial partners will be organized in this section.',
  },
  {
    id: 'black-car-fund',
    title: 'Black car fund',
    category: 'COMPLIANCE AREA 02',
    short: 'Black car fund requirements and records',
    icon: 'account_balance',
    description: 'Black car fund audit information for commercial partners will be organized in this section.',
  },
];

export const tlcLabels: readonly string[] = tlcColumns.map((column) => column.label);
export const leadingLabels = ['Booking source', 'Partner / company', 'Reservation'] as const;

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const mapOf = (value: unknown): Data => (isMap(value) ? value : {});
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '');
const firstText = (...values: unknown[]): string => values.map(text).find((value) => value !== '') ?? '';

export function bookingSourceOf(reservation: Data): BookingSource {
  const mirror = mapOf(reservation.commercialPartnerMirror);
  if (mirror.sourceType === 'driver_owned_customer' || isMap(reservation.autoBookingRequest)) return 'driver_owned_customer';
  if (mirror.sourceType === 'commercial_partner') return 'commercial_partner';
  return 'korvane';
}

export const sourceLabel = (source: BookingSource): string => bookingSources.find((entry) => entry.value === source)?.label ?? source;

/** Owner and company profile of the mirror ("owner:profile"), else its company name. */
export function partnerKey(reservation: Data): string {
  const mirror = mapOf(reservation.commercialPartnerMirror);
  const joined = [text(mirror.ownerUid), text(mirror.companyProfileId)].filter((part) => part !== '').join(':');
  return joined !== '' ? joined : text(mirror.companyName);
}

export function bookerKey(reservation: Data): string {
  const request = mapOf(reservation.autoBookingRequest);
  return firstText(
    mapOf(reservation.commercialPartnerMirror).bookerUid,
    request.requestedByBookerUid,
    request.requestedByDriverUid,
    mapOf(reservation.assignedDriver).uid,
  );
}

export interface EntityOption {
  key: string;
  name: string;
  identity: string;
  tooltip: string;
  label: string;
}

/** Labels: the name, with the identity after a middle dot when another option has the same name. */
function labelled(options: Omit<EntityOption, 'label'>[]): EntityOption[] {
  const counts = new Map<string, number>();
  for (const option of options) counts.set(option.name, (counts.get(option.name) ?? 0) + 1);
  return options
    .map((option) => ({ ...option, label: (counts.get(option.name) ?? 0) > 1 ? `${option.name} · ${option.identity}` : option.name }))
    .sort((a, b) => a.label.localeCompare(b.label));
}

export function partnerOptions(reservations: readonly Data[]): EntityOption[] {
  const byKey = new Map<string, Omit<EntityOption, 'label'>>();
  for (const reservation of reservations) {
    if (bookingSourceOf(reservation) !== 'commercial_partner') continue;
    const key = partnerKey(reservation);
    const mirror = mapOf(reservation.commercialPartnerMirror);
    const name = text(mirror.companyName);
    if (key === '' || name === '') continue;
    const profile = text(mirror.companyProfileId);
    const owner = text(mirror.ownerUid);
    const application = text(mirror.applicationId);
    const parts = [profile && `profile ${profile.slice(0, 6)}`, owner && `owner ${owner.slice(-5)}`].filter((part) => part !== '');
    const identity = parts.length > 0 ? parts.join(' · ') : application || key;
    const ids = [profile, owner, application].filter((part) => part !== '');
    // The latest reservation of a key speaks for it.
    byKey.delete(key);
    byKey.set(key, { key, name, identity, tooltip: ids.length > 0 ? ids.join(' / ') : key });
  }
  return labelled([...byKey.values()]);
}

function driverName(driver: Data): string {
  const general = mapOf(driver.general);
  const first = firstText(driver.name, general.name, general.firstName);
  const last = firstText(driver.lastname, driver.lastName, general.lastname, general.lastName);
  return [first, last].filter((part) => part !== '').join(' ');
}

export function bookerOptions(reservations: readonly Data[]): EntityOption[] {
  const byKey = new Map<string, Omit<EntityOption, 'label'>>();
  for (const reservation of reservations) {
    if (bookingSourceOf(reservation) !== 'driver_owned_customer') continue;
    const key = bookerKey(reservation);
    if (key === '') continue;
    const driver = mapOf(reservation.assignedDriver);
    const email = firstText(driver.email, mapOf(driver.general).email);
    const name = driverName(driver) || email || key;
    byKey.delete(key);
    byKey.set(key, {
      key,
      name,
      identity: email !== '' ? `${email} · ${key.slice(-5)}` : key,
      tooltip: email !== '' ? `${email} / ${key}` : key,
    });
  }
  return labelled([...byKey.values()]);
}

export interface RowFilter {
  sources: readonly BookingSource[];
  partners: readonly string[];
  bookers: readonly string[];
}

export function visibleRows(reservations: readonly Data[], filter: RowFilter): Data[] {
  const sources = new Set(filter.sources);
  const partners = new Set(filter.partners);
  const bookers = new Set(filter.bookers);
  return reservations.filter((reservation) => {
    const source = bookingSourceOf(reservation);
    if (!sources.has(source)) return false;
    if (source === 'commercial_partner' && partners.size > 0) return partners.has(partnerKey(reservation));
    if (source === 'driver_owned_customer' && bookers.size > 0) return bookers.has(bookerKey(reservation));
    return true;
  });
}

const dash = '—';

function cellText(value: unknown): string {
  if (value === undefined || value === null) return dash;
  const shown = typeof value === 'string' ? value : typeof value === 'object' ? JSON.stringify(value) : String(value);
  return shown === '' ? dash : shown;
}

export function tlcCells(reservation: Data): string[] {
  const row = mapOf(reservation.reportTlcRow);
  return tlcLabels.map((label) => cellText(row[label]));
}

export function leadingCells(reservation: Data): string[] {
  const mirror = mapOf(reservation.commercialPartnerMirror);
  return [
    sourceLabel(bookingSourceOf(reservation)),
    firstText(mirror.companyName) || dash,
    firstText(reservation.readableId, reservation.id) || dash,
  ];
}

export type CsvVariant = 'complete' | 'clean';

/** Byte-order mark, quoted cells (formula-guarded), CRLF between lines. */
export function buildAuditCsv(rows: readonly Data[], variant: CsvVariant): string {
  const header = variant === 'complete' ? [...leadingLabels, ...tlcLabels] : [...tlcLabels];
  const lines = rows.map((row) => (variant === 'complete' ? [...leadingCells(row), ...tlcCells(row)] : tlcCells(row)));
  return `\uFEFF${[header, ...lines].map(csvLine).join('\r\n')}`;
}

export const auditCsvName = (from: string, to: string, variant: CsvVariant): string =>
  `tlc-trip-records-${variant === 'clean' ? 'clean-' : ''}${from}-to-${to}.csv`;

/** The `reservations` of an answer; anything else gives none. */
export function reservationsOf(answer: unknown): Data[] {
  const list = mapOf(answer).reservations;
  return Array.isArray(list) ? list.filter(isMap) : [];
}

/** Keeps only the selected keys still offered, so no hidden selection filters a new load. */
export const keepOffered = (selected: readonly string[], options: readonly EntityOption[]): string[] =>
  selected.filter((key) => options.some((option) => option.key === key));
