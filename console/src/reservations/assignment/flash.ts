/**
 * The flash assignment of an ad-hoc driver: the six values, normalised; their validation before the
 * live check; the fingerprint that ties a passed check to exactly the values checked; and what the
 * assignment stores.
 */
import type { DocumentData } from '@/platform/types';
import type { StatusRecord } from '@/reservations/reservations';
import { displayName } from './parties';
import { statusIdFor } from './pipeline';

export interface FlashForm {
  driverName: string;
  driverPhone: string;
  vehiclePlate: string;
  driverTlcLicenseNumber: string;
  driverEmail: string;
  driverAmount: string | number;
}

export interface FlashBody {
  userReservationTenantUid: string;
  driverName: string;
  driverPhone: string;
  vehiclePlate: string;
  driverTlcLicenseNumber: string;
  driverEmail: string;
  driverAmount: number;
}

export interface FlashAnswer {
  eligible: boolean;
  message: string;
  officialDriverName: string;
  replacement: { label?: string } | null;
}

const collapse = (value: string) => value.trim().replace(/\s+/g, ' ');

export function flashBody(form: FlashForm, tenantUid: string): FlashBody {
  const amount = String(form.driverAmount ?? '').trim();
  return {
    userReservationTenantUid: tenantUid,
    driverName: collapse(form.driverName ?? ''),
    driverPhone: collapse(form.driverPhone ?? ''),
    vehiclePlate: (form.vehiclePlate ?? '').replace(/\s+/g, '').toUpperCase(),
    driverTlcLicenseNumber: (form.driverTlcLicenseNumber ?? '').trim().toUpperCase(),
    driverEmail: (form.driverEmail ?? '').trim().toLowerCase(),
    driverAmount: amount === '' ? Number.NaN : Number(amount),
  };
}

/** The refusal before a live check, or '' when the values may be checked. */
export function flashValidation(form: FlashForm, tenantUid = ''): string {
  const body = flashBody(form, tenantUid);
  const amountText = String(form.driverAmount ?? '').trim();
  if (!body.driverName || !body.driverPhone || !body.vehiclePlate || !body.driverTlcLicenseNumber || !body.driverEmail || amountText === '')
    return 'Complete all six required fields before the live TLC check.';
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(body.driverEmail)) return 'Enter a valid driver email before the live TLC check.';
  if (!Number.isFinite(body.driverAmount) || body.driverAmount < 0) return 'Driver amount must be zero or greater.';
  return '';
}

/** The six normalised values joined by "|". */
export function flashFingerprint(form: FlashForm): string {
  const b = flashBody(form, '');
  return [b.driverName, b.driverPhone, b.vehiclePlate, b.driverTlcLicenseNumber, b.driverEmail, String(b.driverAmount)].join('|');
}

/** Passed only while the answer is eligible and the values are the ones checked. */
export function flashPassed(answer: FlashAnswer | null, checkedFingerprint: string, form: FlashForm): boolean {
  return !!answer && answer.eligible === true && checkedFingerprint === flashFingerprint(form);
}

export function readFlashAnswer(response: unknown): FlashAnswer {
  const r = (response ?? {}) as DocumentData;
  const data = (r.data && typeof r.data === 'object' && !('eligible' in r) ? r.data : r) as DocumentData;
  const replacement = data.replacement !== null && typeof data.replacement === 'object' ? (data.replacement as { label?: string }) : null;
  return {
    eligible: data.eligible === true,
    message: typeof data.message === 'string' ? data.message : '',
    officialDriverName: typeof data.officialDriverName === 'string' ? data.officialDriverName : '',
    replacement,
  };
}

/** The existing assignment's label: the check's replacement label, else the assigned (or flash) driver's name. */
export function existingAssignmentLabel(reservation: DocumentData, answer: FlashAnswer | null): string {
  if (answer?.replacement?.label) return answer.replacement.label;
  const driver = reservation.assignedDriver || reservation.flashAssignment;
  if (!driver) return '';
  return typeof driver === 'string' ? driver : displayName(driver);
}

export function hasAssignment(reservation: DocumentData): boolean {
  return !!(reservation.assignedDriver || reservation.flashAssignment);
}

/** The fields a flash assignment sets on the reservation. */
export function flashPatch(body: FlashBody, reservation: DocumentData, statuses: readonly StatusRecord[]): DocumentData {
  const driver = {
    name: body.driverName,
    email: body.driverEmail,
    phone: body.driverPhone,
    driverAmount: body.driverAmount,
    assignmentMode: 'flash',
    driverTlcLicenseNumber: body.driverTlcLicenseNumber,
    requestedVehicle: { mainInfo: { plate: body.vehiclePlate } },
  };
  return {
    driverStatus: statusIdFor(statuses, 'Assigned', reservation.driverStatus),
    driverAmount: body.driverAmount,
    directAssignment: false,
    assignedDriver: driver,
    flashAssignment: { ...driver },
    acceptedOffers: 0,
  };
}
