/**
 * The rate sheets of the company's vehicle types: the sheet rules (rate-sheet.ts) and their
 * storage in users/{uid}/vehicle-types/{id}.rates, plus the add-on and geofence listeners the
 * rate workspace needs and the inline creation of a geofence.
 */
import { platform } from '@/platform';
import type { DocumentSnapshot, QuerySpec, Unsubscribe } from '@/platform/types';
import { getResource, type ResourceRecord } from '@/resources/resource-repository';
import { getResourceDefinition, type ResourceDefinition } from '@/resources/resources';
import { copyValue, normalizeRates, prepareRatesForSave, type RateSheet } from './rate-sheet';

export * from './rate-sheet';

export type VehicleTypeRates = ResourceRecord & { rates: RateSheet };

const record = (snapshot: DocumentSnapshot): ResourceRecord => ({ ...(snapshot.data() ?? {}), id: snapshot.id });
const withSheet = (value: ResourceRecord): VehicleTypeRates => ({ ...value, rates: normalizeRates(value.rates) });

export function listenVehicleTypeRates(
  uid: string,
  onList: (vehicleTypes: VehicleTypeRates[]) => void,
  onError: (error: Error) => void,
): Unsubscribe {
  const query: QuerySpec = { collection: `users/${uid}/vehicle-types`, orderBy: { field: 'order', direction: 'asc' } };
  return platform.documents.onQuery(query, (snapshot) => onList(snapshot.docs.map((doc) => withSheet(record(doc)))), onError);
}

/** `add-ons` ordered by `order`; any other collection (geofences) unordered. */
export function listenTenantCollection(
  uid: string,
  collection: string,
  onList: (records: ResourceRecord[]) => void,
  onError: (error: Error) => void,
): Unsubscribe {
  const query: QuerySpec = { collection: `users/${uid}/${collection}` };
  if (collection === 'add-ons') query.orderBy = { field: 'order', direction: 'asc' };
  return platform.documents.onQuery(query, (snapshot) => onList(snapshot.docs.map(record)), onError);
}

export async function getVehicleTypeRates(uid: string, id: string): Promise<VehicleTypeRates> {
  const definition = getResourceDefinition('vehicleTypes') as ResourceDefinition;
  return withSheet(await getResource(uid, definition, id));
}

/**
 * Writes the prepared sheet into the vehicle type's `rates` field alone: a name, pictures or
 * visibility changed elsewhere while the sheet was open stay as they are now.
 */
export async function saveVehicleTypeRates(uid: string, vehicleType: { id: string; rates: unknown }): Promise<void> {
  await platform.documents.update(`users/${uid}/vehicle-types/${vehicleType.id}`, { rates: prepareRatesForSave(vehicleType.rates) });
}

/** Only the two quote flags, both to the same value. */
export async function setRequestQuoteMode(uid: string, id: string, on: boolean): Promise<void> {
  await platform.documents.update(`users/${uid}/vehicle-types/${id}`, { 'rates.requestQuoteEnabled': on, 'rates.requestQuoteMode': on });
}

/** A geofence record with a new document id, and the write that stores it there in full. */
export function prepareGeofenceCreate(uid: string, geofence: Record<string, unknown>): { record: ResourceRecord; save: () => Promise<void> } {
  const id = platform.documents.newId();
  const data = copyValue(geofence);
  delete data.id;
  return { record: { ...data, id }, save: () => platform.documents.set(`users/${uid}/geofences/${id}`, data) };
}
