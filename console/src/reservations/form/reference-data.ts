/** The company's reference data the form reads on entry, all at once. */
import type { DocumentData } from '@/platform/types';
import { api } from '@/core/api';
import { listActiveMerchantAccounts, listCompanyCollection, listGlobalCollection } from '@/reservations/reservations';
import type { ReferenceData } from './form-model';

function usersOf(response: unknown): DocumentData[] {
  if (!response || typeof response !== 'object') return [];
  const direct = (response as DocumentData).users;
  const nested = ((response as DocumentData).data as DocumentData | undefined)?.users;
  const users = Array.isArray(direct) ? direct : Array.isArray(nested) ? nested : [];
  return users as DocumentData[];
}

const orEmpty = <T>(promise: Promise<T[]>): Promise<T[]> => promise.catch(() => []);

/** Merchants, drivers and dispatchers fail to empty lists; the other reads are essential. */
export async function loadReferenceData(owner: { uid: string; email: string }): Promise<ReferenceData> {
  const [profiles, clients, vehicleTypes, serviceTypes, addOns, geofences, jobTypes, statuses, merchants, drivers, dispatchers] =
    await Promise.all([
      listCompanyCollection('company-profiles', 'order'),
      listCompanyCollection('clients'),
      listCompanyCollection('vehicle-types', 'order'),
      listCompanyCollection('service-types', 'order'),
      listCompanyCollection('add-ons', 'order'),
      listCompanyCollection('geofences', 'name'),
      listGlobalCollection('job-types', 'order'),
      listGlobalCollection('statuses', 'name'),
      orEmpty(listActiveMerchantAccounts()),
      orEmpty(api.get('drivers', { ownerEmail: owner.email, ownerUid: owner.uid, roleToGet: 'driver' }).then(usersOf)),
      orEmpty(api.get('dispatchers', { ownerEmail: owner.email, roleToGet: 'dispatcher' }).then(usersOf)),
    ]);
  return { profiles, clients, vehicleTypes, serviceTypes, addOns, geofences, jobTypes, statuses, merchants, drivers, dispatchers };
}
