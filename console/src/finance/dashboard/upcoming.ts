/**
 * The upcoming reservations carousel's rules: its query, which results it keeps, and the texts,
 * tones and assignment states of a card. Pure; lookups come in as plain lists.
 */
import type { ReservationQuery } from '@/reservations/reservations';

type Data = Record<string, unknown>;

export const upcomingLimit = 12;
export const upcomingDays = 90;

export interface UpcomingUser { uid: string; activeRole: string; email: string }

/** From now to the end of the local day 90 days ahead, in epoch seconds. */
export function upcomingQuery(user: UpcomingUser, now: Date): ReservationQuery {
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() + upcomingDays, 23, 59, 59, 999);
  return {
    user: user.uid,
    resOwnerUid: user.uid,
    requesterRole: user.activeRole,
    requesterEmail: user.email,
    fromDate: Math.floor(now.getTime() / 1000),
    toDate: Math.floor(end.getTime() / 1000),
    page: 1,
    pageSize: upcomingLimit,
    sort: 'day',
    sortOrder: 'asc',
  };
}

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '');

/** Pickup time in milliseconds: `seconds`/`_seconds` records, numbers below 1e10 as seconds. */
export function pickupMillis(value: unknown): number {
  if (isMap(value)) {
    const seconds = Number(value.seconds ?? value._seconds);
    return Number.isFinite(seconds) ? seconds * 1000 : Number.NaN;
  }
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  if (!Number.isFinite(n)) return Number.NaN;
  return n < 1e10 ? n * 1000 : n;
}

export interface Lookups {
  /** Status names by id. */
  statuses: ReadonlyArray<Data>;
  vehicleTypes: ReadonlyArray<Data>;
}

/** A value's display label: a status id's name, a text as it is, a record's best name. */
export function labelOf(value: unknown, lookups: Pick<Lookups, 'statuses'>): string {
  if (typeof value === 'string' || typeof value === 'number') {
    const raw = text(value);
    if (!raw) return 'Not specified';
    const status = lookups.statuses.find((s) => String(s.id) === raw);
    return status && text(status.name) ? text(status.name) : raw;
  }
  if (isMap(value)) {
    const joined = [text(value.firstName), text(value.lastName)].filter(Boolean).join(' ');
    return text(value.displayName) || text(value.companyName) || text(value.name) || joined || text(value.email) || text(value.id) || 'Not specified';
  }
  return 'Not specified';
}

export function reservationStatusLabel(reservation: Data, lookups: Pick<Lookups, 'statuses'>): string {
  const label = labelOf(reservation.reservationStatus, lookups);
  return label === 'Not specified' ? 'Pending' : label;
}

export function vehicleLabel(value: unknown, lookups: Pick<Lookups, 'vehicleTypes'>): string {
  const named = (record: Data) => text(record.type) || text(record.name) || text(record.displayName);
  if (isMap(value)) return named(value) || 'Not specified';
  const reference = text(value);
  if (!reference) return 'Not specified';
  const last = reference.split('/').filter(Boolean).pop() ?? reference;
  const found = lookups.vehicleTypes.find((v) => String(v.id) === reference || String(v.id) === last);
  return (found && named(found)) || 'Unavailable vehicle type';
}

export type Tone = 'success' | 'danger' | 'warning' | 'neutral';

export function statusTone(label: string): Tone {
  const l = label.toLowerCase();
  if (['confirm', 'complete', 'paid'].some((w) => l.includes(w))) return 'success';
  if (['cancel', 'fail', 'late'].some((w) => l.includes(w))) return 'danger';
  if (['quote', 'hold', 'pending'].some((w) => l.includes(w))) return 'warning';
  return 'neutral';
}

export type AssignmentState = 'assigned' | 'offered' | 'hold' | 'unassigned';

export function assignmentIcon(state: AssignmentState): string {
  if (state === 'assigned') return 'verified';
  if (state === 'offered') return 'local_offer';
  return state === 'hold' ? 'pause' : 'person_off';
}

const present = (value: unknown): boolean => value !== null && value !== undefined && value !== '' && !(isMap(value) && Object.keys(value).length === 0);

export function assignmentLabel(reservation: Data, lookups: Pick<Lookups, 'statuses'>): string {
  if (reservation.directAssignment && present(reservation.assignedDriver)) return 'Directly assigned';
  if (present(reservation.driverStatus)) {
    const label = labelOf(reservation.driverStatus, lookups);
    return label === 'Not specified' ? 'Pending' : label;
  }
  return present(reservation.assignedDriver) ? 'Assigned' : 'Unassigned';
}

/** A pre-assignment is an offer, though its label says "assign": it is told apart first. */
export function assignmentState(label: string): AssignmentState {
  const l = label.toLowerCase();
  if (/pre.?assign/.test(l)) return 'offered';
  if (l.includes('assign') && !l.includes('unassign')) return 'assigned';
  if (l.includes('accept') || l.includes('offer')) return 'offered';
  if (l.includes('hold')) return 'hold';
  return 'unassigned';
}

export function driverLabel(reservation: Data, lookups: Pick<Lookups, 'statuses'>): string {
  for (const key of ['assignedDriver', 'driver', 'offerAssigned']) {
    if (present(reservation[key])) {
      const label = labelOf(reservation[key], lookups);
      if (label !== 'Not specified') return label;
    }
  }
  return 'Unassigned';
}

export function avatarText(driver: string): string {
  if (driver === 'Unassigned') return '?';
  return driver.split(/\s+/).filter(Boolean).slice(0, 2).map((w) => w[0]).join('').toUpperCase() || '?';
}

export function addressOf(place: unknown): string {
  if (!isMap(place)) return 'Location not specified';
  return text(place.formatted_address) || text(place.formattedAddress) || text(place.description) || text(place.address) || 'Location not specified';
}

export function passengerOf(reservation: Data, lookups: Pick<Lookups, 'statuses'>): string {
  const passengers = Array.isArray(reservation.passengers) ? reservation.passengers : [];
  if (passengers.length > 0 && present(passengers[0])) return labelOf(passengers[0], lookups);
  if (present(reservation.passenger)) return labelOf(reservation.passenger, lookups);
  return labelOf(reservation.client, lookups);
}

/** The results worth a card: not yet due, not cancelled, soonest first, at most twelve. */
export function keepUpcoming(results: readonly Data[], lookups: Pick<Lookups, 'statuses'>, now: number): Data[] {
  return results
    .map((reservation) => ({ reservation, at: pickupMillis(reservation.day) }))
    .filter(({ reservation, at }) => Number.isFinite(at) && at >= now
      && !reservationStatusLabel(reservation, lookups).toLowerCase().includes('cancel'))
    .sort((a, b) => a.at - b.at)
    .slice(0, upcomingLimit)
    .map(({ reservation }) => reservation);
}

export function upcomingCountText(kept: number, total: number): string {
  return `${Math.max(kept, Number.isFinite(total) ? total : 0)} upcoming`;
}

const startOfDay = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();

export function dayLabel(at: Date, now: Date): string {
  const days = Math.round((startOfDay(at) - startOfDay(now)) / 86_400_000);
  if (days === 0) return 'Today';
  if (days === 1) return 'Tomorrow';
  if (days > 1 && days <= 6) return at.toLocaleDateString('en-US', { weekday: 'long' });
  return at.toLocaleDateString('en-US', { weekday: 'short', month: 'short', day: 'numeric' });
}

export interface UpcomingCard {
  id: string;
  title: string;
  month: string;
  day: string;
  time: string;
  dayLabel: string;
  status: string;
  tone: Tone;
  pickup: string;
  dropoff: string;
  passenger: string;
  service: string;
  vehicle: string;
  assignment: string;
  assignmentState: AssignmentState;
  assignmentIcon: string;
  driver: string;
  avatar: string;
}

export function upcomingCard(reservation: Data, lookups: Lookups, now: Date): UpcomingCard {
  const at = new Date(pickupMillis(reservation.day));
  const id = text(reservation.id);
  const status = reservationStatusLabel(reservation, lookups);
  const assignment = assignmentLabel(reservation, lookups);
  const state = assignmentState(assignment);
  const driver = driverLabel(reservation, lookups);
  return {
    id,
    title: `Reservation #${text(reservation.readableId) || id}`,
    month: at.toLocaleDateString('en-US', { month: 'short' }).toUpperCase(),
    day: String(at.getDate()).padStart(2, '0'),
    time: at.toLocaleTimeString('en-US', { hour: 'numeric', minute: '2-digit' }),
    dayLabel: dayLabel(at, now),
    status,
    tone: statusTone(status),
    pickup: addressOf(reservation.pu),
    dropoff: addressOf(reservation.do),
    passenger: passengerOf(reservation, lookups),
    service: labelOf(reservation.serviceType, lookups),
    vehicle: vehicleLabel(reservation.vehicleType, lookups),
    assignment,
    assignmentState: state,
    assignmentIcon: assignmentIcon(state),
    driver,
    avatar: avatarText(driver),
  };
}

/** Scroll state of the strip: arrows off at the ends (4 px), position as a card number and a share. */
export function scrollState(left: number, width: number, client: number, cardStep: number, cards: number) {
  const max = Math.max(0, width - client);
  const share = max <= 0 ? 1 : Math.min(1, Math.max(0, left / max));
  const current = cards <= 1 ? cards : Math.min(cards, Math.max(1, Math.round(left / Math.max(1, cardStep)) + 1));
  return {
    atStart: left <= 4,
    atEnd: left >= max - 4,
    current: max > 0 && left >= max - 4 ? cards : current,
    progress: Math.max(8, share * 100),
  };
}
