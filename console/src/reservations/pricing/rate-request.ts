/**
 * The `vehicle-rates` call: the record sent for rating (the saved record with
 * the fare's rule lists filled from the stored reservation), the request body,
 * and the entry chosen from the answer.
 */
import type { DocumentData } from '@/platform/types';
import { isRecord, normalizeFare, type Fare } from './fare';

export const ruleListNames = [
  'enabledOverrides', 'validOverrides', 'enabledPromoCodes', 'validPromoCodes', 'enabledTaxes', 'taxesAll', 'taxes',
] as const;

export const rateMessages = {
  incomplete: 'Complete the required trip fields before calculating the rate.',
  noRoute: 'Calculate the route first.',
  noFare: 'No calculated rate is available for this trip.',
  invalid: 'The calculated rate has an invalid format.',
  failed: 'Unable to calculate rate.',
} as const;

function fareEntries(value: unknown): DocumentData[] {
  const list = Array.isArray(value) ? value : value === null || value === undefined ? [] : [value];
  return list.filter(isRecord).map((entry) => (isRecord(entry.fare) ? entry.fare : entry));
}

function nonEmptyList(value: unknown): value is unknown[] {
  return Array.isArray(value) && value.length > 0;
}

/**
 * The saved record with, in its fare, each rule list it lacks (as a non-empty
 * list) taken from the stored reservation: the first non-empty list of that
 * name among its `ratesPack` and `rateData` entries, else the first such list.
 */
export function rateRequestRecord(saved: DocumentData, currentFare: DocumentData | null, stored: DocumentData | null): DocumentData {
  const fare: DocumentData = currentFare ? { ...currentFare } : {};
  const storedEntries = stored ? [...fareEntries(stored.ratesPack), ...fareEntries(stored.rateData)] : [];
  for (const name of ruleListNames) {
    if (nonEmptyList(fare[name])) continue;
    const lists = storedEntries.map((entry) => entry[name]).filter(Array.isArray);
    const found = lists.find(nonEmptyList) ?? lists[0];
    if (found !== undefined) fare[name] = found;
  }
  const hasFare = currentFare !== null || Object.keys(fare).length > 0;
  return { ...saved, rateData: hasFare ? fare : null, ratesPack: hasFare ? fare : null };
}

export function vehicleRatesPath(uid: string, companyProfileId: string): string {
  return `widget/${encodeURIComponent(uid)}/${encodeURIComponent(companyProfileId)}/vehicle-rates`;
}

export function vehicleRatesBody(reservation: DocumentData, oldRate: boolean, vehicleId: string | null): DocumentData {
  return oldRate ? { reservation, oldRate: true, vehicleIdForOld: vehicleId } : { reservation, oldRate: false };
}

/** `ratesPack`, else `data.ratesPack`, else the answer itself. */
export function ratesPackOf(response: unknown): unknown[] {
  const data = isRecord(response) ? response.data : undefined;
  const pack = isRecord(response) && Array.isArray(response.ratesPack) ? response.ratesPack
    : isRecord(data) && Array.isArray(data.ratesPack) ? data.ratesPack
    : response;
  return Array.isArray(pack) ? pack : [];
}

function entryVehicleId(entry: DocumentData): unknown {
  const vehicle = entry.vehicle;
  return isRecord(vehicle) ? vehicle.id : vehicle;
}

/**
 * The entry for the chosen vehicle (else the first), normalised; throws the
 * fixed messages for an answer without a fare or with an unusable one.
 */
export function fareFromResponse(response: unknown, vehicleId: string, signature: string, vehicleRates: unknown): Fare {
  const pack = ratesPackOf(response).filter(isRecord);
  const entry = pack.find((e) => entryVehicleId(e) === vehicleId || e.vehicleTypeId === vehicleId) ?? pack[0];
  if (!entry || entry.fare === undefined || entry.fare === null) throw new Error(rateMessages.noFare);
  const fare = normalizeFare(entry.fare, { calculationSignature: signature, vehicleRates });
  if (!fare) throw new Error(rateMessages.invalid);
  return fare;
}
