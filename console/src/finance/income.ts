/**
 * Income: booked, collected, refunded and outstanding money of a pickup period, per currency and day.
 * Pure rules over reservation records, plus loading and watching through the reservations service.
 */
import { watch } from 'vue';
import { isNamedByRefund, listReservationsByDay, watchReservationsByDay } from '@/reservations/reservations';
import { companyResources } from '@/core/company-resources';
import type { DocumentData, Unsubscribe } from '@/platform/types';

type Data = Record<string, unknown>;
export type IncomeReservation = DocumentData;

export interface IncomeRow {
  id: string;
  readableId: string;
  day: number;
  currency: string;
  client: string;
  company: string;
  status: string;
  booked: number;
  collected: number;
  refunded: number;
  outstanding: number;
  driverCost: number;
  margin: number;
  transactions: number;
}

export interface DayBucket { day: string; label: string; booked: number; collected: number; refunded: number }

export interface CurrencySummary {
  currency: string;
  reservations: number;
  booked: number;
  collected: number;
  refunded: number;
  outstanding: number;
  driverCosts: number;
  netCollected: number;
  projectedMargin: number;
  collectionRate: number;
  days: DayBucket[];
  rows: IncomeRow[];
}

export interface IncomeSummary { from: number; to: number; reservations: IncomeReservation[]; currencies: CurrencySummary[] }

export interface IncomeLookups {
  /** Status names by id. */
  statusName?: (id: string) => string | undefined;
}

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const mapOf = (value: unknown): Data => (isMap(value) ? value : {});
const present = (value: unknown): boolean => value !== null && value !== undefined;
const nonEmpty = (value: unknown): string => (present(value) && String(value).trim() !== '' ? String(value) : '');
/** A value's number when finite, else 0. */
const numeric = (value: unknown): number => {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  return Number.isFinite(n) ? n : 0;
};
/** Sums in whole cents. */
const cents = (value: number): number => Math.round(value * 100);
const fromCents = (value: number): number => value / 100;

// ---------------------------------------------------------------- readings

/** The booked amount: manual pricing prefers the rounded price; automatic the raw one, then `total`. */
export function bookedAmount(reservation: Data): number {
  const manual = mapOf(reservation.manualRatesPack);
  const rate = mapOf(reservation.rateData);
  const pack = mapOf(reservation.ratesPack);
  const chain = reservation.autoRate === false
    ? [manual.roundedPrice, manual.price, reservation.generatedPrice, reservation.price]
    : [rate.price, rate.roundedPrice, pack.price, pack.roundedPrice, reservation.generatedPrice, reservation.price, reservation.total];
  return numeric(chain.find(present));
}

export function resolveCurrency(reservation: Data): string {
  const profile = mapOf(reservation.companyProfile);
  const code = [mapOf(reservation.commerce).currency, reservation.currency, mapOf(profile.commerce).currency, profile.currency]
    .map(nonEmpty).find(Boolean);
  return (code || 'USD').toUpperCase();
}

export function partyLabel(value: unknown, fallback = 'Not specified'): string {
  if (!present(value) || value === '') return fallback;
  if (!isMap(value)) return String(value);
  const name = [value.firstName, nonEmpty(value.lastName) ? value.lastName : value.lastname].map(nonEmpty).filter(Boolean).join(' ');
  return [value.displayName, value.companyName, value.name].map(nonEmpty).find(Boolean) || name
    || [value.email, value.id].map(nonEmpty).find(Boolean) || fallback;
}

export function clientLabel(reservation: Data, fallback = 'Not specified'): string {
  const client = reservation.client;
  const hasClient = present(client) && client !== '' && !(isMap(client) && partyLabel(client, '') === '');
  return hasClient ? partyLabel(client, fallback) : partyLabel(reservation.passenger, fallback);
}

export function statusLabel(reservation: Data, lookups: IncomeLookups = {}): string {
  const status = reservation.reservationStatus;
  if (!present(status) || status === '') return 'Unknown';
  if (isMap(status)) return partyLabel(status);
  return lookups.statusName?.(String(status)) || String(status);
}

export function clientKey(reservation: Data): string {
  const client = reservation.client;
  if (typeof client === 'string' && client !== '') return client;
  if (isMap(client)) {
    const id = nonEmpty(client.id) || nonEmpty(client.uid);
    if (id) return id;
  }
  const passenger = mapOf(reservation.passenger);
  return [reservation.clientId, reservation.clientUid, passenger.clientId, passenger.uid].map(nonEmpty).find(Boolean) ?? '';
}

const lower = (value: unknown): string => (typeof value === 'string' ? value.toLowerCase() : '');
const kindOf = (t: Data): string => lower(nonEmpty(t.type) ? t.type : t.status);

export interface CollectionTotals { collected: number; refunded: number; count: number }

/**
 * Collected and refunded money of a reservation's transactions. A payment flagged `refunded` adds its
 * refund only when no refund transaction names it, by id or by position ("TR-n"), as payment status does.
 */
export function collectionTotals(transactions: unknown): CollectionTotals {
  const list = Array.isArray(transactions) ? transactions : [];
  const references = new Set<string>();
  for (const item of list) {
    if (!isMap(item) || !kindOf(item).includes('refund')) continue;
    const reference = nonEmpty(item.refundedId) || nonEmpty(item.originalTransactionId);
    if (reference) references.add(reference);
  }
  let collected = 0;
  let refunded = 0;
  let count = 0;
  list.forEach((item, index) => {
    if (!isMap(item) || item.deleted || item.voided) return;
    const status = lower(item.status);
    if (['delete', 'void', 'failed', 'declined'].some((word) => status.includes(word))) return;
    const raw = [item.amount, item.paidAmount, item.value].find(present);
    const amount = cents(Math.abs(numeric(raw)));
    const refund = cents(Math.abs(numeric([item.refundAmount, item.refundedAmount].find(present))));
    if (kindOf(item).includes('refund') || numeric(item.amount) < 0) {
      refunded += amount;
    } else {
      collected += amount;
      if (item.refunded === true && !isNamedByRefund(references, item, index)) refunded += refund || amount;
    }
    count += 1;
  });
  return { collected: fromCents(collected), refunded: fromCents(refunded), count };
}

/** Epoch seconds of an instant; numbers above 1e10 are milliseconds. */
export function toEpochSeconds(value: unknown): number {
  if (isMap(value)) {
    const seconds = numeric(value.seconds) || numeric(value._seconds);
    if (seconds !== 0) return seconds;
    if (typeof value.toMillis === 'function') return Math.floor((value.toMillis as () => number)() / 1000);
    return 0;
  }
  if (typeof value === 'number' && Number.isFinite(value)) return value > 1e10 ? Math.floor(value / 1000) : value;
  if (typeof value === 'string' && value.trim() !== '') {
    const parsed = Date.parse(value);
    if (Number.isFinite(parsed)) return Math.floor(parsed / 1000);
  }
  return 0;
}

export function incomeRow(reservation: Data, lookups: IncomeLookups = {}): IncomeRow {
  const booked = cents(bookedAmount(reservation));
  const totals = collectionTotals(reservation.transactions);
  const collected = cents(totals.collected);
  const refunded = cents(totals.refunded);
  const driverCost = cents(numeric(reservation.driverAmount));
  const id = String(reservation.id ?? '');
  return {
    id,
    readableId: nonEmpty(reservation.readableId) || id,
    day: toEpochSeconds(reservation.day),
    currency: resolveCurrency(reservation),
    client: clientLabel(reservation),
    company: partyLabel(reservation.companyProfile),
    status: statusLabel(reservation, lookups),
    booked: fromCents(booked),
    collected: fromCents(collected),
    refunded: fromCents(refunded),
    outstanding: fromCents(Math.max(0, booked - collected + refunded)),
    driverCost: fromCents(driverCost),
    margin: fromCents(booked - driverCost - refunded),
    transactions: totals.count,
  };
}

// ---------------------------------------------------------------- days (local calendar)

const pad = (n: number) => String(n).padStart(2, '0');
export const localDateText = (date: Date): string => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
const shortLabel = (date: Date): string => date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });

function localMidnight(seconds: number): Date {
  const date = new Date(seconds * 1000);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

function emptyBuckets(from: number, to: number): DayBucket[] {
  const buckets: DayBucket[] = [];
  const last = localMidnight(to);
  for (let day = localMidnight(from); day <= last && buckets.length < 3700; day = new Date(day.getFullYear(), day.getMonth(), day.getDate() + 1)) {
    buckets.push({ day: localDateText(day), label: shortLabel(day), booked: 0, collected: 0, refunded: 0 });
  }
  return buckets;
}

function summariseCurrency(currency: string, rows: IncomeRow[], from: number, to: number): CurrencySummary {
  const buckets = emptyBuckets(from, to);
  const byDay = new Map(buckets.map((bucket) => [bucket.day, bucket]));
  const sums = { booked: 0, collected: 0, refunded: 0, outstanding: 0, driverCosts: 0, margin: 0 };
  const dayCents = new Map<DayBucket, { booked: number; collected: number; refunded: number }>();
  for (const row of rows) {
    const key = localDateText(new Date(row.day * 1000));
    let bucket = byDay.get(key);
    if (!bucket) {
      bucket = { day: key, label: key, booked: 0, collected: 0, refunded: 0 };
      byDay.set(key, bucket);
      buckets.push(bucket);
    }
    const totals = dayCents.get(bucket) ?? { booked: 0, collected: 0, refunded: 0 };
    totals.booked += cents(row.booked);
    totals.collected += cents(row.collected);
    totals.refunded += cents(row.refunded);
    dayCents.set(bucket, totals);
    sums.booked += cents(row.booked);
    sums.collected += cents(row.collected);
    sums.refunded += cents(row.refunded);
    sums.outstanding += cents(row.outstanding);
    sums.driverCosts += cents(row.driverCost);
    sums.margin += cents(row.margin);
  }
  for (const [bucket, totals] of dayCents) {
    bucket.booked = fromCents(totals.booked);
    bucket.collected = fromCents(totals.collected);
    bucket.refunded = fromCents(totals.refunded);
  }
  const net = sums.collected - sums.refunded;
  const rate = sums.booked === 0 ? 0 : Math.min(100, Math.max(0, (net / sums.booked) * 100));
  return {
    currency,
    reservations: rows.length,
    booked: fromCents(sums.booked),
    collected: fromCents(sums.collected),
    refunded: fromCents(sums.refunded),
    outstanding: fromCents(sums.outstanding),
    driverCosts: fromCents(sums.driverCosts),
    netCollected: fromCents(net),
    projectedMargin: fromCents(sums.margin),
    collectionRate: rate,
    days: buckets,
    rows,
  };
}

function storeLookups(): IncomeLookups {
  const names = new Map<string, string>();
  for (const status of companyResources.statuses) if (nonEmpty(status.name)) names.set(String(status.id), String(status.name));
  return { statusName: (id) => names.get(id) };
}

/** The summary of a period: cancelled reservations dropped, one currency summary per code, sorted. */
export function summariseIncome(reservations: readonly IncomeReservation[], from: number, to: number, lookups: IncomeLookups = storeLookups()): IncomeSummary {
  const counted: IncomeReservation[] = [];
  const byCurrency = new Map<string, IncomeRow[]>();
  for (const reservation of reservations) {
    if (statusLabel(reservation, lookups).toLowerCase().includes('cancel')) continue;
    counted.push(reservation);
    const row = incomeRow(reservation, lookups);
    const rows = byCurrency.get(row.currency) ?? [];
    rows.push(row);
    byCurrency.set(row.currency, rows);
  }
  const currencies = [...byCurrency.keys()].sort().map((code) => summariseCurrency(code, byCurrency.get(code)!, from, to));
  return { from, to, reservations: counted, currencies };
}

/** The summary of the default company profile's currency, else the first, else null. */
export function defaultCurrencySummary(summary: IncomeSummary | null, profiles: readonly Data[] = companyResources.companyProfiles): CurrencySummary | null {
  if (!summary) return null;
  const profile = profiles.find((p) => p.default || p.isDefault);
  const code = profile ? (nonEmpty(mapOf(profile.commerce).currency) || nonEmpty(profile.currency)).toUpperCase() : '';
  return summary.currencies.find((c) => c.currency === code) ?? summary.currencies[0] ?? null;
}

/** Whether a reservation belongs to a company profile (by the profile reference's last segment or its id). */
export function belongsToProfile(reservation: Data, profileId: string): boolean {
  if (!profileId) return true;
  const profile = reservation.companyProfile;
  const reference = typeof profile === 'string' ? profile
    : isMap(profile) ? nonEmpty(profile.id) || nonEmpty(profile.uid) || nonEmpty(profile.path) : '';
  const last = reference.split('/').filter(Boolean).pop() ?? '';
  return last === profileId || reservation.companyProfileId === profileId;
}

export async function loadIncome(from: number, to: number, companyProfileId = ''): Promise<IncomeSummary> {
  const records = await listReservationsByDay(from, to);
  return summariseIncome(records.filter((r) => belongsToProfile(r, companyProfileId)), from, to);
}

export function watchIncome(from: number, to: number, companyProfileId: string, onSummary: (summary: IncomeSummary) => void,
  onError?: (failure: Error) => void): Unsubscribe {
  let latest: IncomeReservation[] | null = null;
  const publish = () => {
    if (latest) onSummary(summariseIncome(latest.filter((r) => belongsToProfile(r, companyProfileId)), from, to));
  };
  // Whether a reservation is cancelled depends on the status names: statuses that arrive or change
  // after the reservations change the summary too.
  const stopStatuses = watch(() => companyResources.statuses, publish);
  const stopReservations = watchReservationsByDay(from, to, (records) => {
    latest = records;
    publish();
  }, onError);
  return () => {
    stopStatuses();
    stopReservations();
  };
}
