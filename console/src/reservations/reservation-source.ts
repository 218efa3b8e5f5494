/** Where a reservation came from, as the audit center and the reports key it. */
import type { DocumentData } from '@/platform/types';
import { fieldOf, isPresent } from './record-fields';

export type ReservationSource = 'driver_owned_customer' | 'commercial_partner' | 'korvane';

export function reservationSource(record: DocumentData): ReservationSource {
  const sourceType = fieldOf(record.commercialPartnerMirror, 'sourceType');
  if (sourceType === 'driver_owned_customer' || isPresent(record.autoBookingRequest)) return 'driver_owned_customer';
  if (sourceType === 'commercial_partner') return 'commercial_partner';
  return 'korvane';
}
