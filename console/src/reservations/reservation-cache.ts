/**
 * The reservations service's live state for one company: the cache of list
 * queries, one document listener per shown reservation, the offers records and
 * the company's change feed. Records are plain, normalised and marked raw:
 * screens keep them in shallow state and receive a new result (new arrays, the
 * changed record replaced) on every change. Only `reservations.ts` imports this.
 */
import { markRaw, watch } from 'vue';
import { platform } from '@/platform';
import type { DocumentData, DocumentSnapshot, QuerySnapshot, Unsubscribe } from '@/platform/types';
import { api, type ApiQuery } from '@/core/api';
import { sessionStore, type SessionUser } from '@/core/session';
import { normalizeRecord } from './normalize-record';
import { queryCacheKey } from './cache-key';
import { fieldOf, isPresent } from './record-fields';

export type ReservationRecord = DocumentData & { id: string };

/** Filter parameters of `reservations/filter`, plus the local `watchDocuments` switch. */
export type ReservationQuery = ApiQuery & { watchDocuments?: boolean };

export type QueryResultSource = 'cache' | 'network' | 'realtime' | 'mutation';

export interface ReservationQueryResult {
  readonly results: readonly ReservationRecord[];
  readonly totalResults: number;
  readonly source: QueryResultSource;
  readonly stale: boolean;
  /** Reservations whose data changed. */
  readonly changedIds: readonly string[];
  /** Reservations whose offers changed. */
  readonly offerChangedIds: readonly string[];
}

export type QuerySubscriber = (result: ReservationQueryResult) => void;

export const reservationMessages = {
  sessionRequired: 'A company session is required.',
  notFound: 'This reservation no longer exists or is unavailable to this company.',
  deleted: 'This reservation no longer exists.',
  createdWithoutId: 'Reservation saved, but its ID was not returned.',
  cancelIdentifiersMissing: 'Cancellation requires the company profile and client identifiers.',
  idRequired: 'A reservation ID is required.',
} as const;

/** Idle query entries kept; entries with subscribers or a pending request are kept on top. */
export const maxIdleQueryEntries = 12;

// ---------------------------------------------------------------- state

interface QueryEntry {
  key: string;
  query: ReservationQuery;
  results: readonly ReservationRecord[];
  totalResults: number;
  ready: boolean;
  stale: boolean;
  lastAccess: number;
  loading: Promise<ReservationQueryResult> | null;
  subscribers: Set<QuerySubscriber>;
}

/** A listener that may call back before its unsubscribe function is known, and is stopped once. */
interface ListenerHandle {
  active: boolean;
  stop(): void;
  attach(unsubscribe: Unsubscribe): void;
}

interface OffersRecord {
  data: readonly ReservationRecord[];
  ready: boolean;
  loading: Promise<readonly ReservationRecord[]> | null;
  handle: ListenerHandle | null;
  fail: ((failure: Error) => void) | null;
}

/** Everything below belongs to `scopeUid`; a different uid tears it down. */
let scopeUid = '';
const entries = new Map<string, QueryEntry>();
const documentListeners = new Map<string, ListenerHandle>();
const offersRecords = new Map<string, OffersRecord>();
let changeFeed: ListenerHandle | null = null;

function listenerHandle(): ListenerHandle {
  let unsubscribe: Unsubscribe | null = null;
  const handle: ListenerHandle = {
    active: true,
    stop() {
      if (!handle.active) return;
      handle.active = false;
      unsubscribe?.();
    },
    attach(next) {
      unsubscribe = next;
      if (!handle.active) next();
    },
  };
  return handle;
}

// ---------------------------------------------------------------- company scope

export function signedInUser(): SessionUser {
  const user = sessionStore.user;
  if (!user || !user.uid) throw new Error(reservationMessages.sessionRequired);
  return user as SessionUser;
}

function resetScope(): void {
  changeFeed?.stop();
  changeFeed = null;
  for (const handle of documentListeners.values()) handle.stop();
  documentListeners.clear();
  for (const record of offersRecords.values()) stopOffers(record, reservationMessages.sessionRequired);
  offersRecords.clear();
  for (const entry of entries.values()) entry.subscribers.clear();
  entries.clear();
  scopeUid = '';
}

/** The signed-in company uid; adopts it (dropping another company's caches) and keeps the change feed running. */
export function companyUid(): string {
  const { uid } = signedInUser();
  if (scopeUid !== uid) {
    resetScope();
    scopeUid = uid;
  }
  startChangeFeed();
  return uid;
}

// A sign-out or another administrator ends this company's listeners at once, not at the next call.
watch(
  () => sessionStore.user?.uid ?? '',
  (uid) => {
    if (scopeUid && scopeUid !== uid) resetScope();
  },
  { flush: 'sync' },
);

// ---------------------------------------------------------------- records

export function reservationsPath(uid: string): string {
  return `users/${uid}/reservations`;
}

export function reservationPath(uid: string, id: string): string {
  return `${reservationsPath(uid)}/${id}`;
}

/** A document as a record: normalised fields, the document id winning over a stored `id`. */
export function documentRecord(doc: DocumentSnapshot): ReservationRecord {
  const fields = normalizeRecord(doc.data() ?? {});
  return markRaw({ ...fields, id: doc.id });
}

/** An API result as a record: normalised, carrying the API's `id`. */
export function apiRecord(value: unknown): ReservationRecord {
  const fields = normalizeRecord(value);
  const record = fields !== null && typeof fields === 'object' && !Array.isArray(fields) ? (fields as DocumentData) : {};
  return markRaw({ ...record, id: isPresent(record.id) ? String(record.id) : '' });
}

export function recordsOf(docs: readonly DocumentSnapshot[]): ReservationRecord[] {
  return markRaw(docs.map(documentRecord));
}

// ---------------------------------------------------------------- query cache

function resultOf(entry: QueryEntry, source: QueryResultSource, changedIds: readonly string[] = [], offerChangedIds: readonly string[] = []): ReservationQueryResult {
  return markRaw({ results: entry.results, totalResults: entry.totalResults, source, stale: entry.stale, changedIds, offerChangedIds });
}

function deliver(entry: QueryEntry, result: ReservationQueryResult): void {
  for (const subscriber of [...entry.subscribers]) {
    try {
      subscriber(result);
    } catch (failure) {
      console.error('Reservation subscriber failed', failure);
    }
  }
}

/** Marks an entry used now; map order then follows use, which breaks ties of equal `lastAccess`. */
function touch(entry: QueryEntry): void {
  entry.lastAccess = Date.now();
  if (entries.get(entry.key) === entry) {
    entries.delete(entry.key);
    entries.set(entry.key, entry);
  }
}

function entryFor(query: ReservationQuery): QueryEntry {
  const key = queryCacheKey(companyUid(), query);
  const existing = entries.get(key);
  if (existing) {
    touch(existing);
    return existing;
  }
  const entry: QueryEntry = {
    key, query: { ...query }, results: markRaw([]), totalResults: 0, ready: false, stale: false,
    lastAccess: Date.now(), loading: null, subscribers: new Set(),
  };
  entries.set(key, entry);
  pruneQueryCache(entry);
  return entry;
}

function cachedIds(): Set<string> {
  const ids = new Set<string>();
  for (const entry of entries.values()) for (const record of entry.results) ids.add(record.id);
  return ids;
}

/** `keep` is the entry being created: its caller is about to use it. */
function pruneQueryCache(keep?: QueryEntry): void {
  if (entries.size > maxIdleQueryEntries) {
    const idle = [...entries.values()]
      .filter((entry) => entry !== keep && entry.subscribers.size === 0 && !entry.loading)
      .sort((a, b) => a.lastAccess - b.lastAccess);
    for (const entry of idle) {
      if (entries.size <= maxIdleQueryEntries) break;
      entries.delete(entry.key);
    }
  }
  const shown = cachedIds();
  for (const [id, handle] of documentListeners) {
    if (shown.has(id)) continue;
    handle.stop();
    documentListeners.delete(id);
  }
  for (const [id, record] of offersRecords) {
    // A first read still on its way is left to finish; the next pruning takes it.
    if (shown.has(id) || !record.ready) continue;
    stopOffers(record, reservationMessages.sessionRequired);
    offersRecords.delete(id);
  }
}

/** Query parameters as sent: the requester added, `watchDocuments` kept local. */
function filterParameters(query: ReservationQuery): ApiQuery {
  const user = signedInUser();
  const { watchDocuments: _local, ...parameters } = query;
  const sent: ApiQuery = {
    ...parameters,
    user: user.uid,
    resOwnerUid: user.uid,
    requesterRole: user.activeRole,
    requesterEmail: user.email,
  };
  // The backend reads the payment status under both spellings.
  if (isPresent(sent.paymentStatus) && !isPresent(sent['.paymentStatus'])) sent['.paymentStatus'] = sent.paymentStatus;
  return sent;
}

async function fetchEntry(entry: QueryEntry, uid: string): Promise<ReservationQueryResult> {
  const response = await api.get('reservations/filter', filterParameters(entry.query));
  const rows = fieldOf(response, 'results');
  const results = markRaw(Array.isArray(rows) ? rows.map(apiRecord) : []);
  const total = Number(fieldOf(response, 'totalResults'));
  entry.results = results;
  entry.totalResults = Number.isFinite(total) && total !== 0 ? total : results.length;
  entry.ready = true;
  entry.stale = false;
  // An answer for a company that is no longer signed in starts nothing.
  if (scopeUid === uid && entry.query.watchDocuments !== false) {
    for (const record of results) if (record.id) watchDocument(record.id);
  }
  if (scopeUid === uid) pruneQueryCache();
  const result = resultOf(entry, 'network', results.map((record) => record.id));
  deliver(entry, result);
  return result;
}

/** The cached result when it is ready (the entry is created either way), else null. */
export function peekReservationQuery(query: ReservationQuery): ReservationQueryResult | null {
  const entry = entryFor(query);
  return entry.ready ? resultOf(entry, 'cache') : null;
}

/** Calls back at once with a ready cached result, then on every change; returns the unsubscribe function. */
export function subscribeReservationQuery(query: ReservationQuery, callback: QuerySubscriber): Unsubscribe {
  const entry = entryFor(query);
  const subscriber: QuerySubscriber = (result) => callback(result);
  entry.subscribers.add(subscriber);
  if (entry.ready) subscriber(resultOf(entry, 'cache'));
  return () => {
    if (entry.subscribers.delete(subscriber)) touch(entry);
  };
}

/** Cached result when ready and fresh; otherwise one shared request to `reservations/filter`. */
export function loadReservationQuery(query: ReservationQuery, force = false): Promise<ReservationQueryResult> {
  const entry = entryFor(query);
  if (entry.ready && !entry.stale && !force) return Promise.resolve(resultOf(entry, 'cache'));
  if (entry.loading) return entry.loading;
  const request = fetchEntry(entry, scopeUid);
  entry.loading = request;
  // Cleared on either outcome, before the caller resumes.
  const clear = () => {
    if (entry.loading === request) entry.loading = null;
  };
  request.then(clear, clear);
  return request;
}

/** The next load of every entry fetches again. */
export function markReservationQueriesStale(): void {
  for (const entry of entries.values()) entry.stale = true;
}

/** Re-loads every query that has a subscriber; failures are logged, never thrown. */
export async function refreshSubscribedReservationQueries(): Promise<void> {
  const uid = scopeUid;
  const subscribed = [...entries.values()].filter((entry) => entry.subscribers.size > 0);
  await Promise.all(subscribed.map(async (entry) => {
    if (entry.loading) {
      try {
        await entry.loading;
      } catch (failure) {
        console.error('Previous reservation list request failed', failure);
      }
    }
    if (scopeUid !== uid) return;
    try {
      await loadReservationQuery(entry.query, true);
    } catch (failure) {
      console.error('Reservation list refresh failed', failure);
    }
  }));
}

export function readableText(value: unknown): string {
  return isPresent(value) ? String(value) : '';
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return Number.isNaN(a) && Number.isNaN(b);
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  const bKeys = Object.keys(b);
  if (aKeys.length !== bKeys.length) return false;
  return aKeys.every((key) => Object.prototype.hasOwnProperty.call(b, key)
    && sameValue((a as Record<string, unknown>)[key], (b as Record<string, unknown>)[key]));
}

/** True when overlaying `record` on `old` would change nothing. */
function overlayChangesNothing(old: ReservationRecord, record: ReservationRecord): boolean {
  return old.id === record.id && Object.keys(record).every((key) => sameValue(old[key], record[key]));
}

/**
 * Overlays a changed record on the first result of every entry that has its id or its
 * number, and tells that entry's subscribers. A copy that changes nothing is not delivered
 * (a document listener's first snapshot usually repeats what the list just fetched).
 */
export function mergeRecord(record: ReservationRecord, source: QueryResultSource, offerChange = false): void {
  const readable = readableText(record.readableId);
  for (const entry of entries.values()) {
    const index = entry.results.findIndex((row) => row.id === record.id || (readable !== '' && readableText(row.readableId) === readable));
    if (index < 0) continue;
    const old = entry.results[index];
    const changed = !overlayChangesNothing(old, record);
    if (!changed && !offerChange) continue;
    if (changed) {
      const next = entry.results.slice();
      next[index] = markRaw({ ...old, ...record, id: record.id });
      entry.results = markRaw(next);
    }
    deliver(entry, resultOf(entry, source, [record.id], offerChange ? [record.id] : []));
  }
}

export function removeReservation(id: string): void {
  for (const entry of entries.values()) {
    if (!entry.results.some((row) => row.id === id)) continue;
    entry.results = markRaw(entry.results.filter((row) => row.id !== id));
    entry.totalResults = Math.max(0, entry.totalResults - 1);
    deliver(entry, resultOf(entry, 'realtime', [id]));
  }
}

/** Merges a record changed on the screen into every cached result holding it. */
export function applyLocalReservation(record: DocumentData & { id: string }): void {
  companyUid();
  mergeRecord(markRaw({ ...normalizeRecord(record), id: String(record.id) }), 'mutation');
}

// ---------------------------------------------------------------- document listeners

function stopDocumentListener(id: string): void {
  documentListeners.get(id)?.stop();
  documentListeners.delete(id);
}

function watchDocument(id: string): void {
  if (documentListeners.has(id)) return;
  const handle = listenerHandle();
  documentListeners.set(id, handle);
  const current = () => documentListeners.get(id) === handle;
  handle.attach(platform.documents.onDocument(
    reservationPath(scopeUid, id),
    (snapshot) => {
      if (!current()) return;
      if (snapshot.exists) {
        mergeRecord(documentRecord(snapshot), 'realtime');
        return;
      }
      stopDocumentListener(id);
      removeReservation(id);
    },
    (failure) => {
      if (!current()) return;
      console.error(`Reservation listener failed for ${id}`, failure);
      stopDocumentListener(id);
    },
  ));
}

/** Reads one reservation again and merges it; a reservation gone meanwhile leaves every list. */
export async function rereadReservation(id: string, offerChange: boolean): Promise<void> {
  const uid = companyUid();
  const snapshot = await platform.documents.get(reservationPath(uid, id));
  if (scopeUid !== uid) return;
  if (!snapshot.exists) {
    stopDocumentListener(id);
    removeReservation(id);
    return;
  }
  watchDocument(id);
  mergeRecord(documentRecord(snapshot), 'realtime', offerChange);
}

// ---------------------------------------------------------------- offers

function offersPath(uid: string, id: string): string {
  return `${reservationPath(uid, id)}/offers`;
}

function stopOffers(record: OffersRecord, reason: string): void {
  record.handle?.stop();
  record.handle = null;
  // A caller still waiting for the first snapshot hears why it will not come.
  record.fail?.(new Error(reason));
  record.fail = null;
}

function notifyOffersChanged(id: string): void {
  for (const entry of entries.values()) {
    if (entry.results.some((row) => row.id === id)) deliver(entry, resultOf(entry, 'realtime', [id], [id]));
  }
}

/** Offers of a reservation, kept current by one listener; the first snapshot answers. */
export function loadOffers(id: string): Promise<readonly ReservationRecord[]> {
  const uid = companyUid();
  const existing = offersRecords.get(id);
  if (existing?.ready) return Promise.resolve(existing.data);
  if (existing?.loading) return existing.loading;

  const record: OffersRecord = { data: markRaw([]), ready: false, loading: null, handle: null, fail: null };
  offersRecords.set(id, record);
  const current = () => offersRecords.get(id) === record;
  const loading = new Promise<readonly ReservationRecord[]>((resolve, reject) => {
    record.fail = reject;
    const handle = listenerHandle();
    record.handle = handle;
    handle.attach(platform.documents.onQuery(
      { collection: offersPath(uid, id) },
      (snapshot: QuerySnapshot) => {
        if (!current()) return;
        record.data = recordsOf(snapshot.docs);
        if (!record.ready) {
          record.ready = true;
          record.loading = null;
          record.fail = null;
          resolve(record.data);
          return;
        }
        notifyOffersChanged(id);
      },
      (failure) => {
        if (!current()) return;
        offersRecords.delete(id);
        handle.stop();
        if (record.ready) console.error(`Offers listener failed for ${id}`, failure);
        else reject(failure);
        record.fail = null;
      },
    ));
  });
  if (!record.ready) record.loading = loading;
  return loading;
}

/** Offers of a reservation read once, fresh; a listened record takes them over and the lists hear of it. */
export async function reloadOffers(id: string): Promise<readonly ReservationRecord[]> {
  const uid = companyUid();
  const data = recordsOf((await platform.documents.query({ collection: offersPath(uid, id) })).docs);
  if (scopeUid !== uid) return data;
  const record = offersRecords.get(id);
  if (record?.ready) record.data = data;
  notifyOffersChanged(id);
  return data;
}

/** Stops a reservation's document and offers listeners (it was deleted through the service). */
export function forgetReservation(id: string): void {
  stopDocumentListener(id);
  const offers = offersRecords.get(id);
  if (offers) {
    stopOffers(offers, reservationMessages.deleted);
    offersRecords.delete(id);
  }
}

// ---------------------------------------------------------------- change feed

function isCached(id: string): boolean {
  for (const entry of entries.values()) if (entry.results.some((row) => row.id === id)) return true;
  return false;
}

/** The reservation a change names, when some cached result shows it. */
function changedReservationId(change: DocumentData): string {
  const named = readableText(change.reservationId) || readableText(change.id);
  if (named) return isCached(named) ? named : '';
  const readable = readableText(change.readableId);
  if (!readable) return '';
  for (const entry of entries.values()) {
    const row = entry.results.find((candidate) => readableText(candidate.readableId) === readable);
    if (row) return row.id;
  }
  return '';
}

/** Handles the changes of one feed snapshot: each shown reservation re-read once, the lists refreshed once. */
async function applyChanges(changes: DocumentData[]): Promise<void> {
  const rereads = new Map<string, boolean>();
  let refreshLists = false;
  for (const change of changes) {
    if (change.scope === 'locations' || change.scope === 'offers') {
      // A reservation no list shows needs no read: nobody would see it.
      const id = changedReservationId(change);
      if (id) rereads.set(id, rereads.get(id) === true || change.scope === 'offers');
    } else {
      refreshLists = true;
    }
  }
  const work: Array<Promise<void>> = [...rereads].map(([id, offerChange]) => rereadReservation(id, offerChange));
  if (refreshLists) {
    markReservationQueriesStale();
    work.push(refreshSubscribedReservationQueries());
  }
  const outcomes = await Promise.allSettled(work);
  for (const outcome of outcomes) {
    if (outcome.status === 'rejected') console.error('Reservation live-change refresh failed', outcome.reason);
  }
}

function startChangeFeed(): void {
  if (changeFeed) return;
  const handle = listenerHandle();
  changeFeed = handle;
  const current = () => changeFeed === handle;
  const failed = (failure: unknown) => {
    if (!current()) return;
    console.error('Reservation live-change listener failed', failure);
    // The next operation of the service starts a new listener.
    handle.stop();
    changeFeed = null;
  };
  let first = true;
  const onSnapshot = (snapshot: QuerySnapshot) => {
    if (!current()) return;
    // The first snapshot is the feed's history, not news.
    if (first) {
      first = false;
      return;
    }
    const added = snapshot.docChanges
      .filter((change) => change.type === 'added')
      .map((change) => normalizeRecord(change.doc.data() ?? {}));
    if (added.length > 0) void applyChanges(added);
  };
  try {
    handle.attach(platform.documents.onQuery({ collection: `users/${scopeUid}/live-api-changes` }, onSnapshot, failed));
  } catch (failure) {
    // A listener that cannot even start must not take every reservation call down with it.
    failed(failure);
  }
}

/** The company uid the caches belong to ("" before the first call or after a reset). */
export function activeScope(): string {
  return scopeUid;
}
