/** Booking sources of the operator's reservations and the partner and booker choices behind them. */

type Data = Record<string, unknown>;

export type BookingSource = 'korvane' | 'commercial_partner' | 'driver_owned_customer';
export type SourceFilter = 'all' | BookingSource;

export const sourceChoices: readonly { value: SourceFilter; label: string }[] = [
  { value: 'all', label: 'All sources' },
  { value: 'korvane', label: 'Korvane' },
  { value: 'commercial_partner', label: 'Commercial partners' },
  { value: 'driver_owned_customer', label: 'Bookers' },
];

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '');
const firstText = (...values: unknown[]): string => values.map(text).find((value) => value !== '') ?? '';

export function bookingSource(reservation: Data): BookingSource {
  const mirror = isMap(reservation.commercialPartnerMirror) ? reservation.commercialPartnerMirror : {};
  if (mirror.sourceType === 'driver_owned_customer' || isMap(reservation.autoBookingRequest)) return 'driver_owned_customer';
  if (mirror.sourceType === 'commercial_partner') return 'commercial_partner';
  return 'korvane';
}

/** Keeps one booking source and, with entity filters, only the selected partners or bookers. */
export function filterBySource<T extends Data>(reservations: readonly T[], source: string, entities: readonly string[]): T[] {
  if (source === 'all' || source === '') return [...reservations];
  const chosen = new Set(entities);
  return reservations.filter((reservation) => {
    if (bookingSource(reservation) !== source) return false;
    if (chosen.size === 0) return true;
    const mirror = isMap(reservation.commercialPartnerMirror) ? reservation.commercialPartnerMirror : {};
    const key = source === 'commercial_partner' ? text(mirror.companyProfileId)
      : source === 'driver_owned_customer' ? text(mirror.bookerUid) : '';
    return key !== '' && chosen.has(key);
  });
}

export interface EntityOption { id: string; name: string }

const approved = (applications: readonly Data[]) => applications.filter((a) => text(a.status).toLowerCase() === 'approved');

/** Approved company partners (every type but `driver_booking`), by name. */
export function partnerOptions(applications: readonly Data[]): EntityOption[] {
  return approved(applications).filter((a) => a.applicationType !== 'driver_booking')
    .map((a) => ({ id: firstText(a.companyProfileId, a.id), name: firstText(a.companyProfileName, a.applicantName, a.ownerEmail) || 'Commercial partner' }))
    .filter((option) => option.id !== '')
    .sort((a, b) => a.name.localeCompare(b.name));
}

/** Approved bookers (`driver_booking`). */
export function bookerOptions(applications: readonly Data[]): EntityOption[] {
  return approved(applications).filter((a) => a.applicationType === 'driver_booking')
    .map((a) => ({
      id: firstText(a.driverUid, a.ownerUid, a.id),
      name: firstText(a.applicantName, a.companyProfileName, a.driverEmail, a.ownerEmail) || 'Booker',
    }))
    .filter((option) => option.id !== '');
}
