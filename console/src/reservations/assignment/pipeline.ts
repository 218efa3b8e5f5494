/**
 * Driver-status labels of a reservation and its offers, the status ids actions
 * store, and which offers the pipeline shows.
 */
import { canonicalDriverStatus, statusLabel, type StatusRecord } from '@/reservations/reservations';
import type { DocumentData } from '@/platform/types';
import { displayName, type AssignmentMode, type Party } from './parties';

function text(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/** Canonical driver-status label of a stored value; empty is "Unassigned". */
export function driverStatusLabel(value: unknown, statuses: readonly StatusRecord[]): string {
  const label = statusLabel(value, statuses).trim();
  return label === '' ? 'Unassigned' : canonicalDriverStatus(label);
}

export function offerStatusLabel(offer: DocumentData, statuses: readonly StatusRecord[]): string {
  const value = offer.status ?? offer.driverStatus;
  return driverStatusLabel(value, statuses);
}

/**
 * Id of the status with that name. Driver statuses are preferred over others of the same name
 * ("Unassigned" is also a trip status), then any type; else the fallback, else the name itself.
 */
export function statusIdFor(statuses: readonly StatusRecord[], name: string, fallback?: unknown): string {
  const wanted = name.toLowerCase();
  const named = (s: StatusRecord) => text(s.name).toLowerCase() === wanted;
  const found = statuses.find((s) => s.type === 'driver' && named(s)) ?? statuses.find(named);
  if (found) return found.id;
  const back = text(fallback);
  return back !== '' ? back : name;
}

export type Tone = 'danger' | 'warning' | 'success' | 'neutral';

export function statusTone(label: string): Tone {
  const l = label.toLowerCase();
  if (/unassigned|declined|reject|block/.test(l)) return 'danger';
  if (/offered|pre assigned|hold|pending/.test(l)) return 'warning';
  if (/assigned|accepted/.test(l)) return 'success';
  return 'neutral';
}

const managedStatuses = ['Assigned', 'Pre assigned', 'On hold'];
const directStatuses = ['Accepted', 'Offered', 'Pre assigned'];
export const filterStatuses = ['Accepted', 'Offered', 'Pre assigned'] as const;

/**
 * The offers the pipeline shows. A reservation that is assigned, pre assigned or on hold shows only
 * offers in those states, whatever the filter; direct mode shows its live ones; else the ticked ones.
 * The search must occur in "{name} {email} {code}".
 */
export function visibleOffers(
  offers: readonly Party[], reservationLabel: string, mode: AssignmentMode, ticked: readonly string[], search: string,
  statuses: readonly StatusRecord[],
): Party[] {
  const allowed = managedStatuses.includes(reservationLabel) ? managedStatuses : mode === 'direct' ? directStatuses : ticked;
  const needle = search.trim().toLowerCase();
  return offers.filter((offer) => {
    if (!allowed.includes(offerStatusLabel(offer, statuses))) return false;
    return needle === '' || `${displayName(offer)} ${offer.email} ${offer.code}`.toLowerCase().includes(needle);
  });
}

/** The offers of a reservation: loaded ones, else its legacy list, else its assigned driver as one pseudo-offer. */
export function initialOffers(loaded: readonly DocumentData[], reservation: DocumentData): DocumentData[] {
  if (loaded.length > 0) return [...loaded];
  if (Array.isArray(reservation.offers) && reservation.offers.length > 0) return reservation.offers as DocumentData[];
  const driver = reservation.assignedDriver ?? reservation.driver;
  if (driver === null || driver === undefined || driver === '') return [];
  const party: DocumentData = typeof driver === 'object' ? { ...(driver as DocumentData) } : { email: String(driver), uid: String(driver) };
  return [{ ...party, driverStatus: reservation.driverStatus ?? null, status: reservation.driverStatus ?? null,
    directAssignment: reservation.directAssignment ?? null, driverAmount: reservation.driverAmount ?? null,
    offerComment: reservation.offerComment ?? null }];
}

/** "{first}–{last} of {n}", or "0 results". */
export function rangeText(page: number, pageSize: number, total: number): string {
  if (total === 0) return '0 results';
  const firstShown = (page - 1) * pageSize + 1;
  return `${firstShown}–${Math.min(total, page * pageSize)} of ${total}`;
}

export function pageOf<T>(items: readonly T[], page: number, pageSize: number): T[] {
  return items.slice((page - 1) * pageSize, page * pageSize);
}

export function plural(n: number, word: string, many = `${word}s`): string {
  return `${n} ${n === 1 ? word : many}`;
}
