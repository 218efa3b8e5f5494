/**
 * Community membership: which linked users may join a community, how they are searched and shown.
 * Pure operations over the linked-user and member records.
 */
import { memberKey } from '@/resources/resource-repository';

type User = Record<string, unknown>;

function text(value: unknown): string {
  return value === null || value === undefined ? '' : String(value).trim();
}

function objectOf(value: unknown): User {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as User) : {};
}

/** A vehicle's type id: the first present of `base.id`, `base`, `vehicleType.id`, `vehicleTypeId`. */
export function vehicleTypeOf(vehicle: unknown): string {
  const v = objectOf(vehicle);
  const base = v.base;
  const candidates = [objectOf(base).id, typeof base === 'object' ? undefined : base, objectOf(v.vehicleType).id, v.vehicleTypeId];
  for (const c of candidates) if (text(c) !== '') return text(c);
  return '';
}

export function fleetOf(user: User): User[] {
  return Array.isArray(user.fleet) ? (user.fleet as unknown[]).map(objectOf) : [];
}

function isDriverRole(role: string): boolean {
  return role.trim().toLowerCase() === 'driver';
}

/** Vehicles shown for the user: for drivers with chosen types, only the matching ones. */
export function shownVehicles(user: User, role: string, types: readonly string[]): User[] {
  const fleet = fleetOf(user);
  if (!isDriverRole(role) || types.length === 0) return fleet;
  return fleet.filter((v) => types.includes(vehicleTypeOf(v)));
}

export function hasVehicleOfType(user: User, types: readonly string[]): boolean {
  return types.length > 0 && fleetOf(user).some((v) => types.includes(vehicleTypeOf(v)));
}

/**
 * Same role (case-insensitive), not a member yet, and for drivers a vehicle of a chosen type (no
 * type chosen: nobody).
 */
export function isEligible(user: User, role: string, types: readonly string[], memberKeys: ReadonlySet<string>): boolean {
  if (text(user.role).toLowerCase() !== role.trim().toLowerCase() || role.trim() === '') return false;
  const key = memberKey(user);
  if (!key || memberKeys.has(key)) return false;
  return !isDriverRole(role) || hasVehicleOfType(user, types);
}

/** Members without a matching vehicle leave a driver community. */
export function keepEligibleMembers<T extends User>(members: readonly T[], role: string, types: readonly string[]): T[] {
  return isDriverRole(role) ? members.filter((m) => hasVehicleOfType(m, types)) : [...members];
}

export function vehicleLabel(vehicle: User): string {
  const info = objectOf(vehicle.mainInfo);
  const brand = text(info.brand) || text(vehicle.brand);
  const model = text(info.carModel) || text(vehicle.model);
  const year = text(info.year) || text(vehicle.year);
  const made = [brand, model, year].filter(Boolean).join(' ');
  const label = made || text(vehicle.name) || 'Vehicle';
  const typeName = text(objectOf(vehicle.vehicleType).name) || text(objectOf(vehicle.vehicleType).type) || text(objectOf(vehicle.type).name);
  return typeName ? `${label} (${typeName})` : label;
}

export function phonesText(user: User): string {
  const phones = Array.isArray(user.phones) ? (user.phones as unknown[]).map(text).filter(Boolean) : text(user.phone) ? [text(user.phone)] : [];
  return phones.join(' · ');
}

export function areaNames(user: User): string[] {
  if (!Array.isArray(user.areas)) return [];
  return (user.areas as unknown[]).map((a) => (typeof a === 'string' ? a.trim() : text(objectOf(a).formatted_address) || text(objectOf(a).name))).filter(Boolean);
}

export function displayNameOf(user: User): string {
  return text(user.email) || text(user.displayName) || text(user.name) || text(user.code) || memberKey(user);
}

export function searchText(user: User, role: string, types: readonly string[]): string {
  return [text(user.email), text(user.code), text(user.role), phonesText(user), ...areaNames(user), ...shownVehicles(user, role, types).map(vehicleLabel)]
    .join(' ')
    .toLowerCase();
}

export function matchesSearch(user: User, term: string, role: string, types: readonly string[]): boolean {
  const t = term.trim().toLowerCase();
  return t === '' || searchText(user, role, types).includes(t);
}

export interface Progress {
  percent: number | null;
  /** Width of the bar in percent. */
  width: number;
  complete: boolean;
}

/** The validation percentage from `validationPercent`, `progress.percent` or `validation.percent`. */
export function progressOf(user: User): Progress {
  const raw = [user.validationPercent, objectOf(user.progress).percent, objectOf(user.validation).percent].find((v) => v !== undefined && v !== null && v !== '');
  const n = typeof raw === 'number' ? raw : typeof raw === 'string' ? Number(raw) : NaN;
  if (!Number.isFinite(n)) return { percent: null, width: 8, complete: false };
  const p = Math.min(100, Math.max(0, Math.round(n)));
  return { percent: p, width: Math.max(7, p), complete: p === 100 };
}

/** A member as shown: the linked user with the same identity key, overlaid with the stored member. */
export function mergeMembers<T extends User>(users: readonly User[], members: readonly T[]): T[] {
  const byKey = new Map(users.map((u) => [memberKey(u), u]));
  return members.map((m) => ({ ...(byKey.get(memberKey(m)) ?? {}), ...m }));
}
