/** The dashboard's four record counters. */
type Data = Record<string, unknown>;

export interface Counter { label: string; value: string; caption: string; icon: string }

export function linkedDriverCount(entries: readonly Data[]): number {
  return entries.filter((entry) => typeof entry.role === 'string' && entry.role.trim().toLowerCase() === 'driver').length;
}

export function counters(input: {
  storeLoading: boolean;
  linkedLoading: boolean;
  clients: number;
  linkedDrivers: number;
  profiles: number;
  vehicleTypes: number;
}): Counter[] {
  const show = (loading: boolean, n: number) => (loading ? '…' : String(n));
  return [
    { label: 'Clients', value: show(input.storeLoading, input.clients), caption: 'Company client records', icon: 'badge' },
    { label: 'Linked drivers', value: show(input.linkedLoading, input.linkedDrivers), caption: 'Connected driver partners', icon: 'people_alt' },
    { label: 'Company profiles', value: show(input.storeLoading, input.profiles), caption: 'Operating profiles', icon: 'domain' },
    { label: 'Vehicle types', value: show(input.storeLoading, input.vehicleTypes), caption: 'Rate-ready vehicle classes', icon: 'airport_shuttle' },
  ];
}
