/**
 * The `partners` service: live reads of the signed-in company's relationship
 * collections and the company-API calls that create, accept, reject, withdraw
 * and end relationships. The console writes nothing here but read marks; every
 * change of state is the company API's, and the listeners bring it back.
 */
import { api } from '@/core/api';
import type { SessionUser } from '@/core/session';
import { platform } from '@/platform';
import type { PlatformError, Unsubscribe } from '@/platform/types';

export type RelationshipCollection = 'incoming-user-requests' | 'linked-users' | 'outgoing-user-requests';
export type PartnerTab = 'incoming' | 'linked' | 'outgoing';

export const tabCollections: Record<PartnerTab, RelationshipCollection> = {
  incoming: 'incoming-user-requests',
  linked: 'linked-users',
  outgoing: 'outgoing-user-requests',
};

export type RelationshipEntry = Record<string, unknown> & { id: string };

export interface PartyRecord {
  email: string;
  role: string;
  subrole: string;
  uid: string;
  code: string;
  readed: boolean;
}

export interface SearchResult {
  auth?: {
    uid?: string;
    email?: string;
    displayName?: string;
    customClaims?: {
      activeRole?: string;
      role?: string;
      roles?: Array<{ slug?: string; subrole?: { slug?: string } }>;
      activeSubrole?: string;
      subrole?: string;
      code?: string;
    };
  };
  profiles?: Array<{ data?: { name?: string } }>;
}

export interface ReceiverRecord {
  email: string;
  role: string;
  subrole: string;
  uid: string;
  code: string;
  profiles: unknown[];
}

export interface DriverProgress {
  total: number;
  pending: number;
  percent: number;
}

// ---------------------------------------------------------------- small readers

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value);
}

function firstNonEmpty(...values: unknown[]): string {
  for (const value of values) {
    if (typeof value === 'string' && value !== '') return value;
  }
  return '';
}

/** Reads a dotted path inside a record. */
export function readPath(source: unknown, path: string): unknown {
  let current: unknown = source;
  for (const key of path.split('.')) {
    if (!isRecord(current)) return undefined;
    current = current[key];
  }
  return current;
}

// ---------------------------------------------------------------- time

/** Seconds below this, milliseconds from it on. */
export const secondsCutoff = 1e11;

/** Milliseconds of a stored instant, 0 when it cannot be read. */
export function normalizeTimestamp(value: unknown): number {
  if (value === null || value === undefined) return 0;
  if (isRecord(value) && typeof value.toMillis === 'function') {
    const ms = Number((value.toMillis as () => number)());
    return Number.isFinite(ms) ? ms : 0;
  }
  if (typeof value === 'number' || (typeof value === 'string' && value.trim() !== '')) {
    const numeric = Number(value);
    if (Number.isFinite(numeric)) return numeric < secondsCutoff ? numeric * 1000 : numeric;
  }
  if (typeof value === 'string') {
    const parsed = Date.parse(value);
    return Number.isFinite(parsed) ? parsed : 0;
  }
  return 0;
}

/** Newest first; equal instants keep the order given (Array.prototype.sort is stable). */
export function sortNewestFirst<T extends Record<string, unknown>>(entries: T[]): T[] {
  return entries
    .map((entry) => ({ entry, at: normalizeTimestamp(entry.timestamp) }))
    .sort((a, b) => b.at - a.at)
    .map(({ entry }) => entry);
}

// ---------------------------------------------------------------- records sent to the API

export function partyRecord(user: SessionUser, readed = false): PartyRecord {
  const code = user.claims?.code;
  return {
    email: user.email,
    role: user.activeRole,
    subrole: user.activeSubrole,
    uid: user.uid,
    code: code === null || code === undefined ? '' : String(code),
    readed,
  };
}

export function receiverRecord(result: SearchResult): ReceiverRecord {
  const claims = result.auth?.customClaims ?? {};
  const firstRole = Array.isArray(claims.roles) ? claims.roles[0] : undefined;
  return {
    email: result.auth?.email || '',
    role: firstNonEmpty(claims.activeRole, claims.role, firstRole?.slug),
    subrole: firstNonEmpty(claims.activeSubrole, claims.subrole, firstRole?.subrole?.slug),
    uid: result.auth?.uid || '',
    code: claims.code || '',
    profiles: Array.isArray(result.profiles) ? result.profiles : [],
  };
}

function epochSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

// ---------------------------------------------------------------- operations

export function listenRelationships(
  uid: string,
  collection: RelationshipCollection,
  onItems: (entries: RelationshipEntry[]) => void,
  onError: (error: PlatformError) => void,
): Unsubscribe {
  return platform.documents.onQuery(
    { collection: `users/${uid}/${collection}` },
    (snapshot) => {
      const entries = snapshot.docs.map((doc) => ({ ...(doc.data() ?? {}), id: doc.id }) as RelationshipEntry);
      onItems(sortNewestFirst(entries));
    },
    onError,
  );
}

export async function markRelationshipsRead(
  uid: string,
  collection: RelationshipCollection,
  entries: readonly RelationshipEntry[],
): Promise<void> {
  await Promise.all(
    entries
      .filter((entry) => entry.readed === false)
      .map((entry) => platform.documents.update(`users/${uid}/${collection}/${entry.id}`, { readed: true })),
  );
}

export async function searchPartners(term: string): Promise<SearchResult[]> {
  const data = await api.get('users/search', { query: term });
  const users = isRecord(data) ? data.users : undefined;
  return Array.isArray(users) ? (users as SearchResult[]) : [];
}

export async function sendPartnerRequest(user: SessionUser, result: SearchResult): Promise<void> {
  await api.post('users/request', { receiver: receiverRecord(result), sender: partyRecord(user), timestamp: epochSeconds() });
}

export async function acceptPartnerRequest(user: SessionUser, entry: RelationshipEntry): Promise<void> {
  await api.post('users/request/accept', { receiver: partyRecord(user), sender: { ...entry } });
}

export async function rejectPartnerRequest(user: SessionUser, entry: RelationshipEntry): Promise<void> {
  await api.patch('users/request/reject', { receiver: partyRecord(user), sender: { ...entry } });
}

export async function unlinkPartner(user: SessionUser, entry: RelationshipEntry): Promise<void> {
  await api.patch('users/unlink', {
    executer: { ...partyRecord(user), docId: entry.id },
    other: { uid: entry.uid, email: entry.email, code: entry.code, role: entry.role },
  });
}

export async function withdrawPartnerRequest(user: SessionUser, entry: RelationshipEntry): Promise<void> {
  await api.patch('users/request', {
    outgoingId: entry.id,
    receiver: { email: entry.email, role: entry.role, subrole: entry.subrole, uid: entry.uid, code: entry.code },
    sender: partyRecord(user),
    timestamp: epochSeconds(),
  });
}

/** Driver entries, first of each uid, as the validation call names them. */
export function driverRequests(entries: readonly RelationshipEntry[]): Array<{ uid: string; email: string; role: 'driver' }> {
  const seen = new Set<string>();
  const out: Array<{ uid: string; email: string; role: 'driver' }> = [];
  for (const entry of entries) {
    const uid = textOf(entry.uid);
    if (textOf(entry.role).toLowerCase() !== 'driver' || uid === '' || seen.has(uid)) continue;
    seen.add(uid);
    out.push({ uid, email: textOf(entry.email), role: 'driver' });
  }
  return out;
}

export async function validateSharedDrivers(
  user: SessionUser,
  entries: readonly RelationshipEntry[],
): Promise<Map<string, DriverProgress>> {
  const requestedUsers = driverRequests(entries);
  const progress = new Map<string, DriverProgress>();
  if (requestedUsers.length === 0) return progress;
  const data = await api.post('users/shared-drivers-validation', { claimer: partyRecord(user, true), requestedUsers });
  const drivers = isRecord(data) && Array.isArray(data.drivers) ? data.drivers : [];
  for (const driver of drivers) {
    if (!isRecord(driver) || typeof driver.uid !== 'string') continue;
    progress.set(driver.uid, driverProfileProgress(driver.userProfile, driver.fleet, driver.areas));
  }
  return progress;
}

// ---------------------------------------------------------------- driver profile progress

/** Present: neither null nor absent, and not blank as text (so 0 is present). */
export function isPresent(value: unknown): boolean {
  return value !== null && value !== undefined && String(value).trim() !== '';
}

function nonEmptyArray(value: unknown): boolean {
  return Array.isArray(value) && value.length > 0;
}

export function driverProfileProgress(profile: unknown, fleet: unknown, areas: unknown): DriverProgress {
  let total = 0;
  let pending = 0;
  const check = (passed: boolean) => {
    total += 1;
    if (!passed) pending += 1;
  };
  const present = (path: string) => check(isPresent(readPath(profile, path)));
  for (const key of ['name', 'lastname', 'email', 'phone', 'displayName']) present(`general.${key}`);
  check(nonEmptyArray(areas));
  check(nonEmptyArray(readPath(profile, 'profile.vehicles')));
  for (const licence of ['dmv', 'tlc']) {
    present(`${licence}.number`);
    present(`${licence}.expiration`);
    check(isPresent(readPath(profile, `${licence}.driverLicensePicture`)) || isPresent(readPath(profile, `${licence}.storage`)));
  }
  for (const key of ['classification', 'address', 'city', 'state', 'zip']) present(`taxInfo.${key}`);
  const vehicles = Array.isArray(fleet) ? fleet : [];
  check(vehicles.length > 0);
  for (const vehicle of vehicles) {
    for (const path of ['name', 'passengers', 'luggage', 'base', 'mainInfo.plate', 'mainInfo.brand', 'mainInfo.carModel', 'mainInfo.year', 'mainInfo.color']) {
      check(isPresent(readPath(vehicle, path)));
    }
    check(nonEmptyArray(readPath(vehicle, 'pictures')));
  }
  const percent = total === 0 ? 0 : Math.round(((total - pending) * 100) / total);
  return { total, pending, percent };
}

// ---------------------------------------------------------------- display

function distinctTexts(values: unknown[]): string[] {
  const out: string[] = [];
  for (const value of values) {
    const text = textOf(value).trim();
    if (text !== '' && !out.includes(text)) out.push(text);
  }
  return out;
}

export function entryEmails(entry: Record<string, unknown>): string[] {
  return distinctTexts([entry.email, entry.mail, readPath(entry, 'auth.email')]);
}

export function entryName(entry: Record<string, unknown>): string {
  const parts = distinctTexts([entry.name, entry.lastname]);
  if (parts.length === 2) return parts.join(' ');
  const fallback = distinctTexts([entry.displayName, entry.fullName])[0] ?? parts[0] ?? '';
  if (fallback !== '') return fallback;
  return distinctTexts([readPath(entry, 'auth.displayName'), entryEmails(entry)[0], entry.code])[0] ?? 'Partner';
}

/** The line under the name: the first e-mail unless it is the name itself. */
export function entrySecondary(entry: Record<string, unknown>): string {
  const email = entryEmails(entry)[0] ?? '';
  return email === entryName(entry) ? '' : email;
}

function profilesOf(entry: Record<string, unknown>): Record<string, unknown>[] {
  return Array.isArray(entry.profiles) ? entry.profiles.filter(isRecord) : [];
}

export function entryPhones(entry: Record<string, unknown>): string[] {
  const values: unknown[] = Array.isArray(entry.phones) ? [...entry.phones] : [];
  for (const profile of profilesOf(entry)) {
    const phones = readPath(profile, 'data.phones');
    if (Array.isArray(phones)) values.push(...phones);
    else values.push(readPath(profile, 'data.general.phone'));
  }
  return distinctTexts(values);
}

function areaText(value: unknown, first: string, second: string): unknown {
  if (!isRecord(value)) return value;
  return firstNonEmpty(value[first], value[second]);
}

export function entryAreas(entry: Record<string, unknown>): string[] {
  const values: unknown[] = [];
  if (Array.isArray(entry.areas)) for (const area of entry.areas) values.push(areaText(area, 'formatted_address', 'name'));
  for (const profile of profilesOf(entry)) {
    const matched = profile.matchedAreas;
    if (Array.isArray(matched)) for (const area of matched) values.push(areaText(area, 'name', 'formatted_address'));
  }
  return distinctTexts(values);
}

export function roleLabel(role: unknown): string {
  const text = textOf(role) || 'Partner';
  return text
    .replace(/-/g, ' ')
    .split(' ')
    .map((word) => (word ? word[0].toUpperCase() + word.slice(1) : word))
    .join(' ');
}

export function roleIcon(role: unknown): string {
  const text = textOf(role).toLowerCase();
  if (text.includes('driver')) return 'directions_car';
  if (text.includes('company')) return 'apartment';
  if (text.includes('dispatcher')) return 'support_agent';
  return 'person';
}

const dateFormat = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' });

export function entryDate(value: unknown, tab: PartnerTab): string {
  if (value === null || value === undefined || value === '') return tab === 'linked' ? 'Active relationship' : 'Not recorded';
  let date: Date;
  if (isRecord(value) && typeof value.toMillis === 'function') date = new Date(Number((value.toMillis as () => number)()));
  else if (typeof value === 'number' || (typeof value === 'string' && /^\d+(\.\d+)?$/.test(value.trim()))) {
    const n = Number(value);
    date = new Date(n < secondsCutoff ? n * 1000 : n);
  } else date = new Date(textOf(value));
  return Number.isNaN(date.getTime()) ? 'Not recorded' : dateFormat.format(date);
}

export type EntryStatusKey = 'rejected' | 'active' | 'new' | 'pending';

export function entryStatus(entry: Record<string, unknown>, tab: PartnerTab): { key: EntryStatusKey; label: string } {
  if (entry.rejected) return { key: 'rejected', label: 'Rejected' };
  if (tab === 'linked') return { key: 'active', label: 'Linked' };
  if (tab === 'incoming' && entry.readed === false) return { key: 'new', label: 'New' };
  return { key: 'pending', label: 'Awaiting confirmation' };
}

/** Lower-cased text the screen's filter box searches. */
export function entrySearchText(entry: Record<string, unknown>): string {
  return [entryName(entry), entrySecondary(entry), textOf(entry.code), textOf(entry.role), ...entryPhones(entry), ...entryAreas(entry)]
    .join(' ')
    .toLowerCase();
}

// ---------------------------------------------------------------- discovery

/** A term with "@" is an e-mail (lower case); anything else a unique code (upper case). */
export function discoveryTerm(term: string): string {
  const trimmed = term.trim();
  return trimmed.includes('@') ? trimmed.toLowerCase() : trimmed.toUpperCase();
}

export function searchResultName(result: SearchResult): string {
  return firstNonEmpty(result.auth?.displayName, result.profiles?.[0]?.data?.name, result.auth?.email) || 'Partner';
}

/** The label of an existing relationship with the result, checked linked, outgoing, incoming. */
export function existingRelationship(
  result: SearchResult,
  lists: Record<PartnerTab, readonly RelationshipEntry[]>,
): string {
  const uid = result.auth?.uid ?? '';
  const email = (result.auth?.email ?? '').toLowerCase();
  const order: Array<[PartnerTab, string]> = [['linked', 'Already linked'], ['outgoing', 'Request sent'], ['incoming', 'Incoming request']];
  for (const [tab, label] of order) {
    const match = lists[tab].some((entry) => {
      if (uid !== '' && textOf(entry.uid) === uid) return true;
      const entryEmail = textOf(entry.email).toLowerCase();
      return email !== '' && entryEmail === email;
    });
    if (match) return label;
  }
  return '';
}

/** Results the company may send to: with an account id and not itself. */
export function discoverableResults(results: readonly SearchResult[], ownUid: string): SearchResult[] {
  return results.filter((result) => Boolean(result.auth?.uid) && result.auth?.uid !== ownUid);
}

/** Delay between the last listener delivery and the validation run. */
export const validationDelayMs = 140;
