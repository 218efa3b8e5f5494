/**
 * Drivers, companies and providers as the assignment dialog sees them: candidates
 * (linked users merged with the company's drivers) and offers, normalised to one
 * shape; their identity, names, phone, vehicles and the vehicle an offer requests.
 */
import type { DocumentData } from '@/platform/types';

export type Party = DocumentData & {
  id: string;
  uid: string;
  code: string;
  role: string;
  subrole: string;
  name: string;
  lastname: string;
  email: string;
  phones: unknown[];
  fleet: DocumentData[];
  areas: unknown[];
  requestedVehicle: unknown;
};

function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

function first(...values: unknown[]): string {
  for (const value of values) {
    const t = text(value);
    if (t !== '') return t;
  }
  return '';
}

function field(record: unknown, ...path: Array<string | number>): unknown {
  let current: unknown = record;
  for (const key of path) {
    if (current === null || typeof current !== 'object') return undefined;
    current = (current as Record<string | number, unknown>)[key];
  }
  return current;
}

const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

function profile(record: unknown): unknown {
  return field(record, 'profiles', 0, 'data', 'general');
}

/** uid, else userUid, else id, else auth.uid, else email. */
export function identityOf(record: unknown): string {
  return first(field(record, 'uid'), field(record, 'userUid'), field(record, 'id'), field(record, 'auth', 'uid'), field(record, 'email'));
}

function subroleText(value: unknown): string {
  if (value !== null && typeof value === 'object') return first(field(value, 'slug'), field(value, 'name'), field(value, 'label'));
  return text(value);
}

function subroleOf(record: unknown, role: string): string {
  const own = subroleText(field(record, 'subrole')) || subroleText(field(record, 'activeSubrole'));
  if (own) return own;
  const entry = list(field(record, 'roles')).find((r) => first(field(r, 'slug'), field(r, 'role'), r) === role);
  return subroleText(field(entry, 'subrole')) || subroleText(field(entry, 'activeSubrole')) || 'owner-operator';
}

/** A candidate (or the party of an offer) in one shape; `n` is its position. */
export function normalizeParty(record: DocumentData, n: number): Party {
  const id = first(record.id, record.uid, field(record, 'auth', 'uid'), record.email) || `driver-${n}`;
  const role = first(record.role, field(record, 'auth', 'customClaims', 'role')) || 'driver';
  const fullName = first(record.name, field(record, 'auth', 'displayName')).trim().split(/\s+/).filter(Boolean);
  const fleet = list(record.fleet).map((vehicle) => ({ ...(vehicle as DocumentData) }));
  const phones = Array.isArray(record.phones)
    ? record.phones
    : [first(record.phone, field(profile(record), 'phone'))].filter((p) => p !== '');
  return {
    ...record,
    id,
    uid: first(record.uid, field(record, 'auth', 'uid'), record.id),
    code: first(record.code, field(record, 'auth', 'customClaims', 'code'), record.id),
    role,
    subrole: subroleOf(record, role),
    name: first(record.firstName, field(profile(record), 'name'), fullName[0]),
    lastname: first(record.lastName, record.lastname, field(profile(record), 'lastname'), fullName.slice(1).join(' ')),
    email: first(record.email, field(profile(record), 'email')),
    phones,
    fleet,
    areas: list(record.areas),
    requestedVehicle: fleet.length === 1 ? `0-${id}-${n}` : '',
  };
}

/** An offer normalised like a candidate, its own fields on top; `id` = id, else code, else identity, else position. */
export function normalizeOffer(record: DocumentData, n: number): Party {
  const party = normalizeParty(record, n);
  const id = first(record.id, record.code, identityOf(record)) || String(n);
  return { ...party, ...record, id, uid: party.uid, code: party.code, role: party.role, subrole: party.subrole,
    name: party.name, lastname: party.lastname, email: party.email, phones: party.phones, fleet: party.fleet, areas: party.areas,
    requestedVehicle: record.requestedVehicle ?? party.requestedVehicle };
}

/**
 * Linked users merged with the store's drivers by identity: the store record overlays the linked one,
 * but a non-empty fleet, profiles or areas list is kept from either.
 */
export function mergeCandidates(linked: readonly DocumentData[], drivers: readonly DocumentData[]): Party[] {
  const merged = new Map<string, DocumentData>();
  const order: string[] = [];
  let anonymous = 0;
  for (const record of [...linked, ...drivers]) {
    const key = identityOf(record) || `anonymous-${anonymous++}`;
    const earlier = merged.get(key);
    if (!earlier) {
      merged.set(key, record);
      order.push(key);
      continue;
    }
    const next: DocumentData = { ...earlier, ...record };
    for (const keep of ['fleet', 'profiles', 'areas']) {
      const later = list(record[keep]);
      next[keep] = later.length > 0 ? later : list(earlier[keep]).length > 0 ? earlier[keep] : record[keep];
    }
    merged.set(key, next);
  }
  return order.map((key, n) => normalizeParty(merged.get(key) as DocumentData, n));
}

export function displayName(party: unknown): string {
  const names = [first(field(party, 'name'), field(profile(party), 'name')), first(field(party, 'lastname'), field(party, 'lastName'), field(profile(party), 'lastname'))]
    .filter((part) => part !== '');
  return first(field(party, 'displayName'), field(party, 'auth', 'displayName'), field(party, 'companyName'), names.join(' '),
    field(party, 'email'), field(party, 'code')) || 'Unnamed driver';
}

export function phoneOf(party: unknown): string {
  return first(list(field(party, 'phones'))[0], field(party, 'phone'), field(profile(party), 'phone')) || '—';
}

export function offerKey(offer: unknown): string {
  return first(field(offer, 'id'), field(offer, 'code'), identityOf(offer), field(offer, 'email'));
}

export function vehicleLabel(vehicle: unknown): string {
  const name = first(field(vehicle, 'name'), field(vehicle, 'mainInfo', 'name'), field(vehicle, 'mainInfo', 'plate'));
  if (!name) return 'Unnamed vehicle';
  const type = first(field(vehicle, 'vehicleType', 'name'), field(vehicle, 'vehicleTypeName'));
  return type ? `${name} (${type})` : name;
}

/** The vehicle a request names: an object, text "{position}-{id}-{n}" naming a fleet entry, or the only vehicle. */
export function requestedVehicleOf(party: { fleet?: unknown; requestedVehicle?: unknown }): DocumentData | null {
  const fleet = list(party.fleet) as DocumentData[];
  const requested = party.requestedVehicle;
  if (requested !== null && typeof requested === 'object') return requested as DocumentData;
  if (typeof requested === 'string' && requested !== '') {
    const position = Number(requested.split('-')[0]);
    if (Number.isInteger(position) && position >= 0 && position < fleet.length) return fleet[position];
  }
  return fleet.length === 1 ? fleet[0] : null;
}

export type AssignmentMode = 'offers' | 'direct';

/** Whether a party already holds one of the offers (same identity, e-mail or code). */
export function holdsOffer(party: Party, offers: readonly Party[]): boolean {
  const keys = new Set<string>();
  for (const offer of offers) for (const key of [identityOf(offer), offer.email, offer.code]) if (key) keys.add(key.toLowerCase());
  return [identityOf(party), party.email, party.code].some((key) => key !== '' && keys.has(key.toLowerCase()));
}

/** Who the builder lists: direct mode only drivers; offers mode companies, providers and non-company drivers, minus offer holders. */
export function builderCandidates(candidates: readonly Party[], offers: readonly Party[], mode: AssignmentMode, search: string): Party[] {
  const needle = search.trim().toLowerCase();
  return candidates.filter((c) => {
    if (mode === 'direct' ? c.role !== 'driver' : !(c.role === 'company-admin' || c.role === 'provider' || (c.role === 'driver' && c.subrole !== 'company'))) return false;
    if (holdsOffer(c, offers)) return false;
    return needle === '' || `${displayName(c)} ${c.email}`.toLowerCase().includes(needle);
  });
}

/** A driver without a fleet cannot be selected. */
export function lacksFleet(party: Party): boolean {
  return party.role === 'driver' && party.fleet.length === 0;
}

/** Selected drivers with a fleet must each request a vehicle. */
export function missingVehicle(selected: readonly Party[]): boolean {
  return selected.some((p) => p.fleet.length > 0 && requestedVehicleOf(p) === null);
}
