/**
 * What the edit form's driver-assignment card shows: the driver status with its
 * tone, the assigned driver, the assignment mode and the live offers, read from
 * the loaded record, its offers and the form's driver fields.
 */
import type { DocumentData } from '@/platform/types';
import type { StatusRecord } from '@/reservations/reservations';
import { displayName } from '@/reservations/assignment/parties';
import { driverStatusLabel } from '@/reservations/assignment/pipeline';
import { idOf } from './form-model';

function text(value: unknown): string {
  return value === null || value === undefined ? '' : String(value).trim();
}

/**
 * The status named by the form's `driverStatus` among the driver statuses; else the stored
 * value's own name, label, status or id (older records keep an object); "Unassigned" when empty.
 */
export function cardStatusLabel(formValue: string, stored: unknown, statuses: readonly StatusRecord[]): string {
  const named = statuses.find((s) => s.type === 'driver' && s.id === formValue);
  if (named && text(named.name)) return text(named.name);
  if (stored !== null && typeof stored === 'object' && idOf(stored) === formValue) {
    const record = stored as DocumentData;
    const own = text(record.name) || text(record.label) || text(record.status) || text(record.id);
    if (own) return own;
  }
  return formValue.trim() === '' ? 'Unassigned' : formValue;
}

export type CardTone = { tone: 'success' | 'warning' | 'danger' | 'neutral'; icon: string };

/** Pre assigned is still waiting on a confirmation, so it warns rather than reading as assigned. */
export function cardTone(label: string): CardTone {
  const l = label.toLowerCase();
  const pre = /pre[\s-]?assigned/.test(l);
  if (/assigned|accepted/.test(l) && !l.includes('unassigned') && !pre) return { tone: 'success', icon: 'verified' };
  if (pre || /offered|hold|pending/.test(l)) return { tone: 'warning', icon: 'local_offer' };
  if (/unassigned|declined|rejected|cancel/.test(l)) return { tone: 'danger', icon: 'person_off' };
  return { tone: 'neutral', icon: 'info' };
}

/**
 * The driver shown: the record's `assignedDriver` (else `driver`) object, else the driver whose
 * id, uid or e-mail equals the stored text (any case), else a bare record with that e-mail.
 */
export function assignedDriverOf(record: DocumentData | null, formValue: string, drivers: readonly DocumentData[]): DocumentData | null {
  const stored = record?.assignedDriver ?? record?.driver;
  if (stored && typeof stored === 'object') return stored as DocumentData;
  const wanted = formValue.trim().toLowerCase();
  if (!wanted) return null;
  return drivers.find((d) => [d.id, d.uid, d.email].some((v) => text(v).toLowerCase() === wanted)) ?? { email: formValue.trim() };
}

export function driverLine(driver: DocumentData | null): { name: string; contact: string } {
  if (!driver) return { name: 'No driver assigned', contact: 'Unassigned' };
  const phones = Array.isArray(driver.phones) ? driver.phones : [];
  return { name: displayName(driver), contact: text(driver.email) || text(phones[0]) || text(driver.phone) || 'Unassigned' };
}

/** Offers still in play: the ones a driver declined, rejected, lost to another or saw cancelled are left out. */
export function activeOfferCount(offers: readonly DocumentData[], statuses: readonly StatusRecord[]): number {
  return offers.filter((offer) => !/declin|reject|taken|cancel/i.test(driverStatusLabel(offer.status ?? offer.driverStatus, statuses))).length;
}

export function assignmentModeText(record: DocumentData | null, offerCount: number): string {
  if (record?.directAssignment === true) return 'Direct assignment';
  return offerCount > 0 ? 'Driver offers' : 'Not started';
}

/** The form's `assignedDriver` text of what the dialog reports: an object's e-mail, else uid, else id. */
export function assignedDriverText(value: unknown): string {
  if (value !== null && typeof value === 'object') {
    const d = value as DocumentData;
    return text(d.email) || text(d.uid) || text(d.id);
  }
  return text(value);
}
