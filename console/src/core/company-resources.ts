/**
 * Shared reference lists of the signed-in company: loaded once per
 * administrator, kept current by live listeners, emptied on sign-out.
 * Screens read the lists from here instead of querying the backend.
 */
import { markRaw, readonly, shallowReactive, watch } from 'vue';
import { platform } from '@/platform';
import type { DocumentData, DocumentSnapshot, QuerySnapshot, QuerySpec, Unsubscribe } from '@/platform/types';
import { api } from '@/core/api';
import { followQuery } from '@/core/live-list';
import { companyAdminRole, sessionStore, waitForAuthReady } from '@/core/session';
import { failureMessage } from '@/core/failure';

export type ResourceRecord = DocumentData & { id: string };

export interface CompanyResourcesState {
  loading: boolean;
  ready: boolean;
  loadedForUid: string;
  error: string;
  clients: ResourceRecord[];
  drivers: DocumentData[];
  dispatchers: DocumentData[];
  serviceTypes: ResourceRecord[];
  bonuses: ResourceRecord[];
  vehicleTypes: ResourceRecord[];
  companyProfiles: ResourceRecord[];
  merchantAccounts: ResourceRecord[];
  jobTypes: ResourceRecord[];
  statuses: ResourceRecord[];
  /** The statuses of type reservation, in store order: derived once per delivery. */
  reservationStatuses: ResourceRecord[];
}

type FirestoreListKey = 'clients' | 'serviceTypes' | 'bonuses' | 'vehicleTypes' | 'companyProfiles' | 'merchantAccounts' | 'jobTypes' | 'statuses';

// Shallow: every list is replaced whole (a new array per delivery) and its records stay raw.
const state = shallowReactive<CompanyResourcesState>(emptyState());
/** Status names by id, rebuilt with the statuses. */
let statusNames = new Map<unknown, string>();

/** Read-only view for every screen. */
export const companyResources = readonly(state);

function emptyState(): CompanyResourcesState {
  return {
    loading: false,
    ready: false,
    loadedForUid: '',
    error: '',
    clients: [],
    drivers: [],
    dispatchers: [],
    serviceTypes: [],
    bonuses: [],
    vehicleTypes: [],
    companyProfiles: [],
    merchantAccounts: [],
    jobTypes: [],
    statuses: [],
    reservationStatuses: [],
  };
}

/** Where each Firestore list comes from, in the order the full load reads them. */
function firestoreSources(uid: string): Array<{ key: FirestoreListKey; querySpec: QuerySpec }> {
  const tenant = (name: string) => `users/${uid}/${name}`;
  const ordered = (field: string) => ({ field, direction: 'asc' as const });
  return [
    { key: 'clients', querySpec: { collection: tenant('clients') } },
    { key: 'serviceTypes', querySpec: { collection: tenant('service-types'), orderBy: ordered('order') } },
    { key: 'bonuses', querySpec: { collection: tenant('bonuses'), orderBy: ordered('order') } },
    { key: 'vehicleTypes', querySpec: { collection: tenant('vehicle-types') } },
    { key: 'companyProfiles', querySpec: { collection: tenant('company-profiles') } },
    { key: 'merchantAccounts', querySpec: { collection: tenant('merchant-accounts') } },
    { key: 'jobTypes', querySpec: { collection: 'job-types', orderBy: ordered('order') } },
    { key: 'statuses', querySpec: { collection: 'statuses', orderBy: ordered('name') } },
  ];
}

function toRecord(doc: DocumentSnapshot): ResourceRecord {
  // The document id wins over a stored `id` field; `data()` is a fresh copy, taken as the record.
  const record = (doc.data() ?? {}) as ResourceRecord;
  record.id = doc.id;
  return record;
}

/** A service type restricted to an empty list of vehicle types offers nothing and is left out. */
export function keepOfferedServiceTypes(records: ResourceRecord[]): ResourceRecord[] {
  return records.filter((record) => !Array.isArray(record.vehicleType) || record.vehicleType.length > 0);
}

/** Sets one list from every record of its collection, with what is derived from it. */
function setList(key: FirestoreListKey, records: ResourceRecord[]): void {
  state[key] = key === 'serviceTypes' ? keepOfferedServiceTypes(records) : records;
  if (key === 'statuses') {
    state.reservationStatuses = records.filter((status) => status.type === 'reservation');
    statusNames = new Map();
    for (const status of records) {
      // The first record of an id wins, as a search in store order would find it.
      if (!statusNames.has(status.id)) statusNames.set(status.id, status.name === null || status.name === undefined ? '' : String(status.name));
    }
  }
}

const rawPeople = (people: DocumentData[]): DocumentData[] => people.map((person) => markRaw(person));

function usersOf(response: unknown): DocumentData[] {
  if (!response || typeof response !== 'object' || Array.isArray(response)) return [];
  const users = (response as { users?: unknown }).users;
  return Array.isArray(users) ? (users as DocumentData[]) : [];
}

function fetchDrivers(email: string, uid: string): Promise<DocumentData[]> {
  return api.get('drivers', { ownerEmail: email, ownerUid: uid, roleToGet: 'driver' }).then(usersOf);
}

function fetchDispatchers(email: string): Promise<DocumentData[]> {
  return api.get('dispatchers', { ownerEmail: email, roleToGet: 'dispatcher' }).then(usersOf);
}

// ---------------------------------------------------------------- live listeners

const peopleRefreshDelayMs = 150;

let listenersUid = '';
let unsubscribers: Unsubscribe[] = [];
let peopleTimer: ReturnType<typeof setTimeout> | null = null;
let linkedUsersSeenFirst = false;
let loadRequested = false;

function stopListeners(): void {
  for (const unsubscribe of unsubscribers) unsubscribe();
  unsubscribers = [];
  if (peopleTimer !== null) clearTimeout(peopleTimer);
  peopleTimer = null;
  linkedUsersSeenFirst = false;
  listenersUid = '';
}

function listenerFailed(failure: unknown): void {
  state.error = `A company resource listener stopped: ${failureMessage(failure, String(failure))}`;
}

/** Starts one listener; a failing listener ends on its own while the others go on. */
function listen(querySpec: QuerySpec, onSnapshot: (snapshot: QuerySnapshot) => void): void {
  let unsubscribe: Unsubscribe | null = null;
  let ended = false;
  unsubscribe = platform.documents.onQuery(
    querySpec,
    onSnapshot,
    (failure) => {
      ended = true;
      unsubscribe?.();
      listenerFailed(failure);
    },
  );
  if (ended) unsubscribe();
  else unsubscribers.push(unsubscribe);
}

function startListeners(uid: string): void {
  if (listenersUid === uid) return;
  stopListeners();
  listenersUid = uid;
  for (const { key, querySpec } of firestoreSources(uid)) {
    // Every record of the collection, following the listener's changes; the store shows it filtered.
    let held: ResourceRecord[] | null = null;
    listen(querySpec, (snapshot) => {
      held = followQuery(held, snapshot, toRecord);
      setList(key, held);
    });
  }
  listen({ collection: `users/${uid}/linked-users` }, (snapshot) => {
    if (!linkedUsersSeenFirst) {
      linkedUsersSeenFirst = true;
      return;
    }
    if (snapshot.docChanges.length > 0) schedulePeopleRefresh();
  });
}

function schedulePeopleRefresh(): void {
  if (peopleTimer !== null) clearTimeout(peopleTimer);
  peopleTimer = setTimeout(() => {
    peopleTimer = null;
    void refreshPeople();
  }, peopleRefreshDelayMs);
}

/** Re-reads drivers and dispatchers after the company's links changed; failures keep the old lists. */
async function refreshPeople(): Promise<void> {
  const user = sessionStore.user;
  if (!user || !listenersUid || user.uid !== listenersUid) return;
  const uid = user.uid;
  const [drivers, dispatchers] = await Promise.allSettled([fetchDrivers(user.email, uid), fetchDispatchers(user.email)]);
  // A sign-out while the calls ran makes their answers stale.
  if (listenersUid !== uid) return;
  if (drivers.status === 'fulfilled') state.drivers = rawPeople(drivers.value);
  if (dispatchers.status === 'fulfilled') state.dispatchers = rawPeople(dispatchers.value);
}

// ---------------------------------------------------------------- load and reset

function resetCompanyResources(): void {
  stopListeners();
  Object.assign(state, emptyState());
  statusNames = new Map();
}

/** Loads every list for the signed-in administrator; never fails (errors land in `error`). */
export async function loadCompanyResources(force = false): Promise<void> {
  await waitForAuthReady();
  const user = sessionStore.user;
  if (!user || user.activeRole !== companyAdminRole) {
    resetCompanyResources();
    return;
  }
  const uid = user.uid;
  loadRequested = true;
  if (!force && (state.loading || (state.ready && state.loadedForUid === uid))) return;
  if (force && listenersUid === uid) stopListeners();

  state.loading = true;
  state.ready = false;
  state.error = '';
  state.loadedForUid = uid;

  const sources = firestoreSources(uid);
  const reads: Array<Promise<unknown>> = [
    platform.documents.query(sources[0].querySpec),
    fetchDrivers(user.email, uid),
    fetchDispatchers(user.email),
    ...sources.slice(1).map((source) => platform.documents.query(source.querySpec)),
  ];
  const results = await Promise.allSettled(reads);

  // A sign-out (reset) while the reads ran: their answers belong to nobody.
  if (state.loadedForUid !== uid) return;

  const recordsOf = (index: number): ResourceRecord[] => {
    const result = results[index];
    if (result.status !== 'fulfilled') return [];
    return (result.value as { docs: DocumentSnapshot[] }).docs.map((doc) => markRaw(toRecord(doc)));
  };
  const peopleOf = (index: number): DocumentData[] => {
    const result = results[index];
    return result.status === 'fulfilled' ? rawPeople(result.value as DocumentData[]) : [];
  };

  setList('clients', recordsOf(0));
  state.drivers = peopleOf(1);
  state.dispatchers = peopleOf(2);
  sources.slice(1).forEach((source, offset) => setList(source.key, recordsOf(offset + 3)));

  const firstFailure = results.find((result): result is PromiseRejectedResult => result.status === 'rejected');
  state.error = firstFailure ? `Some company resources could not be loaded: ${failureMessage(firstFailure.reason, String(firstFailure.reason))}` : '';
  state.loading = false;
  state.ready = true;

  startListeners(uid);
}

/** Reservation statuses, in store order. */
export function reservationStatuses(): readonly ResourceRecord[] {
  return companyResources.reservationStatuses;
}

/** Display name of a status id; "Unknown" when no record has it or its name is empty. */
export function statusName(id: unknown): string {
  // Read through the store so that a screen showing the name follows the statuses.
  void companyResources.statuses;
  return statusNames.get(id) || 'Unknown';
}

// Sign-out (an empty uid) or another user empties every list. Once a screen has asked for the lists, the next
// administrator to sign in gets theirs too, even when no screen is mounted anew (the session
// user briefly disappears while the authentication listener re-reads the claims).
watch(
  () => sessionStore.user?.uid ?? '',
  (uid) => {
    if (state.loadedForUid !== uid) resetCompanyResources();
    if (uid && loadRequested) void loadCompanyResources();
  },
  { flush: 'sync' },
);
