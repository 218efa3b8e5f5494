/**
 * Community membership: which linked users may join a community, how they are searched and shown.
 * Pure operations over the linked-user and member records.
 */
import type { EditorFailure } from '@/resources/editor-hooks';
import { memberKey, resourceLabel } from '@/resources/resource-repository';
import type { PickerOption } from '@/resources/reference-picker';
import { referenceId } from '@/resources/resource-list';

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

// ---------------------------------------------------------------- the community editor's tabs

export type CommunityTab = 'general' | 'users' | 'dispatchers';

export function communityTabs(memberCount: number): { key: CommunityTab; label: string; icon: string; count?: number }[] {
  return [
    { key: 'general', label: 'General', icon: 'edit' },
    { key: 'users', label: 'Users', icon: 'group', count: memberCount },
    { key: 'dispatchers', label: 'Dispatchers', icon: 'support_agent' },
  ];
}

/**
 * A community's checks before a save, and the tab that shows the failure: missing fields open the
 * Dispatchers tab when that is the only one missing, else General; then the members must have
 * loaded and hold at least one user.
 */
export function communityFailure(
  generic: EditorFailure | null, membersError: string, memberCount: number,
): { tab: CommunityTab; failure: EditorFailure } | null {
  if (generic) {
    const onlyDispatchers = generic.invalid.length > 0 && generic.invalid.every((key) => key === 'dispatchers');
    return { tab: onlyDispatchers ? 'dispatchers' : 'general', failure: generic };
  }
  if (membersError) return { tab: 'users', failure: { message: membersError, invalid: [] } };
  if (memberCount === 0) return { tab: 'users', failure: { message: 'Select at least one user for this community.', invalid: [] } };
  return null;
}

/**
 * Options of the community's dispatcher picker: each stored uid missing from the loaded linked
 * dispatchers first (marked missing, once the options have arrived: `loaded` undefined means still
 * loading), then one per loaded dispatcher, valued by its uid.
 */
export function dispatcherOptions(loaded: readonly User[] | undefined, stored: unknown): PickerOption[] {
  const list = loaded ?? [];
  const valueOf = (doc: User) => text(doc.uid) || text(doc.id);
  const known = new Set(list.map(valueOf));
  const out: PickerOption[] = [];
  if (loaded) {
    for (const value of Array.isArray(stored) ? stored : []) {
      const id = referenceId(value);
      if (id && !known.has(id)) out.push({ value: id, label: `Unavailable dispatchers (${id})`, subtitle: 'Stored reference', missing: true });
    }
  }
  for (const doc of list) {
    const value = valueOf(doc);
    out.push({ value, label: resourceLabel({ ...doc }, ['displayName', 'name', 'email', 'uid']), subtitle: value });
  }
  return out;
}
