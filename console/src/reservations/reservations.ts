/**
 * The reservations service: the one gateway between the console and a
 * company's reservations. Reads come from the documents port; every change
 * goes through the company API. A cache of list queries, kept current by one
 * document listener per shown reservation and by the company's change feed,
 * serves the screens. Records are plain, normalised and marked raw: screens
 * keep them in shallow state and receive a new result (new arrays, the
 * changed record replaced) on every change.
 */
import { markRaw, watch } from 'vue';
import { platform } from '@/platform';
import type { DocumentData, DocumentSnapshot, QuerySnapshot, QuerySpec, Unsubscribe } from '@/platform/types';
import { api, type ApiQuery } from '@/core/api';
import { sessionStore, type SessionUser } from '@/core/session';
import { normalizeRecord } from './normalize-record';
import { queryCacheKey } from './cache-key';
import { emailNotificationBody, type EmailNotificationRequest } from './email-notification';
import { fieldOf, isPresent } from './record-fields';

export { normalizeRecord, maxRecordDepth } from './normalize-record';
export { instantMillis, instantDate, instantSeconds, secondsMillisThreshold } from './instant';
export {
  statusLabel, isCancelledLabel, statusIdByName, quotedStatusId, quoteRequestedStatusId, tripStatusDisplay,
  canonicalDriverStatus, quotedStatusFallbackId, quoteRequestedStatusFallbackId, tripStatusIds, type StatusRecord,
} from './status-labels';
export { targetPrice } from './target-price';
export { displayTotal, noDisplayTotal } from './display-total';
export { derivePaymentStatus, netPaidCents, type DerivedPaymentStatus } from './payment-status';
export { reservationSource, type ReservationSource } from './reservation-source';
export { buildRefundRequest, refundMessages, type RefundInput, type RefundActor, type RefundRequest } from './refund-request';
export { queryCacheKey } from './cache-key';
export type { EmailNotificationRequest } from './email-notification';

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

function signedInUser(): SessionUser {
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
function companyUid(): string {
  const { uid } = signedInUser();
  if (scopeUid !== uid) {
    resetScope();
    scopeUid = uid;
  }
  startChangeFeed();
  return uid;
}

function creatorOf(user: SessionUser): { email: string; role: string; displayName: string } {
  return { email: user.email ?? '', role: user.activeRole ?? '', displayName: user.displayName ?? '' };
}

// A sign-out or another administrator ends this company's listeners at once, not at the next call.
watch(
  () => sessionStore.user?.uid ?? '',
  (uid) => {
    if (scopeUid && scopeUid !== uid) resetScope();
  },
  { flush: 'sync' },
);

// ---------------------------------------------------------------- records and reads

function reservationsPath(uid: string): string {
  return `users/${uid}/reservations`;
}

function reservationPath(uid: string, id: string): string {
  return `${reservationsPath(uid)}/${id}`;
}

/** A document as a record: normalised fields, the document id winning over a stored `id`. */
function documentRecord(doc: DocumentSnapshot): ReservationRecord {
  const fields = normalizeRecord(doc.data() ?? {});
  return markRaw({ ...fields, id: doc.id });
}

/** An API result as a record: normalised, carrying the API's `id`. */
function apiRecord(value: unknown): ReservationRecord {
  const fields = normalizeRecord(value);
  const record = fields !== null && typeof fields === 'object' && !Array.isArray(fields) ? (fields as DocumentData) : {};
  return markRaw({ ...record, id: isPresent(record.id) ? String(record.id) : '' });
}

function recordsOf(docs: readonly DocumentSnapshot[]): ReservationRecord[] {
  return markRaw(docs.map(documentRecord));
}

function withoutOrder(querySpec: QuerySpec): QuerySpec {
  const { orderBy: _dropped, ...unordered } = querySpec;
  return unordered;
}

/** Ordered read; an order the backend cannot serve (a missing index) is read again unordered. */
async function readCollection(querySpec: QuerySpec): Promise<ReservationRecord[]> {
  if (!querySpec.orderBy) return recordsOf((await platform.documents.query(querySpec)).docs);
  try {
    return recordsOf((await platform.documents.query(querySpec)).docs);
  } catch {
    return recordsOf((await platform.documents.query(withoutOrder(querySpec))).docs);
  }
}

function dayRange(uid: string, from: number, to: number): QuerySpec {
  return {
    collection: reservationsPath(uid),
    where: [
      { field: 'day', op: '>=', value: Math.floor(from) },
      { field: 'day', op: '<=', value: Math.floor(to) },
    ],
    orderBy: { field: 'day', direction: 'asc' },
  };
}

/** Reservations whose `day` lies in [from, to] (Unix seconds), by `day`. */
export async function listReservationsByDay(from: number, to: number): Promise<ReservationRecord[]> {
  const snapshot = await platform.documents.query(dayRange(companyUid(), from, to));
  return recordsOf(snapshot.docs);
}

/** The same reservations, live; the caller stops the listener. */
export function watchReservationsByDay(
  from: number, to: number, onData: (records: ReservationRecord[]) => void, onError?: (failure: Error) => void,
): Unsubscribe {
  return platform.documents.onQuery(dayRange(companyUid(), from, to), (snapshot) => onData(recordsOf(snapshot.docs)), onError);
}

/** A reservation by document id, else by number (stored as text or as a number). */
export async function getReservation(value: string | number): Promise<ReservationRecord> {
  const uid = companyUid();
  const text = String(value);
  // A value with a slash would name another document path, never a reservation id.
  if (text.trim() !== '' && !text.includes('/')) {
    const snapshot = await platform.documents.get(reservationPath(uid, text));
    if (snapshot.exists) return documentRecord(snapshot);
  }
  const candidates: unknown[] = [text];
  const number = Number(text);
  if (text.trim() !== '' && Number.isFinite(number)) candidates.push(number);
  for (const readableId of candidates) {
    const found = await platform.documents.query({
      collection: reservationsPath(uid), where: [{ field: 'readableId', op: '==', value: readableId }], limit: 1,
    });
    if (found.docs.length > 0) return documentRecord(found.docs[0]);
  }
  throw new Error(reservationMessages.notFound);
}

/** One reservation, live; a deleted document reports "This reservation no longer exists." through onError. */
export function watchReservation(id: string, onData: (record: ReservationRecord) => void, onError?: (failure: Error) => void): Unsubscribe {
  return platform.documents.onDocument(
    reservationPath(companyUid(), id),
    (snapshot) => {
      if (snapshot.exists) onData(documentRecord(snapshot));
      else onError?.(new Error(reservationMessages.deleted));
    },
    onError,
  );
}

function jobLogsPath(uid: string, id: string): string {
  return `${reservationPath(uid, id)}/job-logs`;
}

/** Trip activity of a reservation, newest first. */
export function listJobLogs(id: string): Promise<ReservationRecord[]> {
  return readCollection({ collection: jobLogsPath(companyUid(), id), orderBy: { field: 'createdAt', direction: 'desc' } });
}

export function watchJobLogs(id: string, onData: (records: ReservationRecord[]) => void, onError?: (failure: Error) => void): Unsubscribe {
  return platform.documents.onQuery({ collection: jobLogsPath(companyUid(), id) }, (snapshot) => onData(recordsOf(snapshot.docs)), onError);
}

export function listClientPassengers(clientId: string): Promise<ReservationRecord[]> {
  return readCollection({ collection: `users/${companyUid()}/clients/${clientId}/passengers` });
}

function ordered(collection: string, orderField?: string): QuerySpec {
  return orderField ? { collection, orderBy: { field: orderField, direction: 'asc' } } : { collection };
}

/** Records of `users/{uid}/{collection}`, ascending by the field when one is given. */
export function listCompanyCollection(collection: string, orderField?: string): Promise<ReservationRecord[]> {
  return readCollection(ordered(`users/${companyUid()}/${collection}`, orderField));
}

/** Records of a top-level collection, ascending by the field when one is given. */
export function listGlobalCollection(collection: string, orderField?: string): Promise<ReservationRecord[]> {
  return readCollection(ordered(collection, orderField));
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

function readableText(value: unknown): string {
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
function mergeRecord(record: ReservationRecord, source: QueryResultSource, offerChange = false): void {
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

function removeReservation(id: string): void {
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
async function rereadReservation(id: string, offerChange: boolean): Promise<void> {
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

// ---------------------------------------------------------------- changes through the company API

export interface CreatedReservation {
  id: string;
  readableId: unknown;
}

function firstText(...values: unknown[]): string {
  for (const value of values) if (isPresent(value) && String(value) !== '') return String(value);
  return '';
}

/** The new reservation's id and number, wherever the response carries them; null without an id. */
export function createdReservationIdentity(response: unknown): CreatedReservation | null {
  const data = fieldOf(response, 'data');
  const candidates = [data, fieldOf(data, 'data'), fieldOf(response, 'reservation'), fieldOf(data, 'reservation'), response];
  for (const candidate of candidates) {
    if (candidate === null || typeof candidate !== 'object') continue;
    const nested = fieldOf(candidate, 'reservation');
    const id = firstText(fieldOf(candidate, 'newId'), fieldOf(candidate, 'id'), fieldOf(candidate, 'reservationId'), fieldOf(nested, 'id'));
    if (!id) continue;
    const readableId = [fieldOf(candidate, 'newReadableId'), fieldOf(candidate, 'readableId'), fieldOf(nested, 'readableId')]
      .find((value) => isPresent(value) && value !== '');
    return { id, readableId: readableId ?? null };
  }
  return null;
}

/** Creates a reservation (form or duplicate body); the caller's payload gets the company and the creator. */
export async function createReservation(payload: DocumentData): Promise<CreatedReservation> {
  const user = signedInUser();
  const uid = companyUid();
  const response = await api.post('reservation/create', { ...payload, user: uid, creator: creatorOf(user) });
  const created = createdReservationIdentity(response);
  // The reservation may exist all the same; the lists are refreshed below only when we know it.
  if (!created) throw new Error(reservationMessages.createdWithoutId);
  markReservationQueriesStale();
  await refreshSubscribedReservationQueries();
  return created;
}

export interface UpdateOptions {
  sendNotifications?: boolean;
  sendQuote?: boolean;
}

function requiredId(value: unknown): string {
  const id = readableText(value).trim();
  if (!id) throw new Error(reservationMessages.idRequired);
  return id;
}

export async function updateReservation(record: DocumentData, options: UpdateOptions = {}): Promise<unknown> {
  const id = requiredId(record.id);
  const uid = companyUid();
  const body: DocumentData = {
    userReservationTenantUid: uid,
    reservation: normalizeRecord(record),
    sendNotifications: options.sendNotifications === true,
  };
  if (options.sendQuote === true) body.sendQuote = true;
  const response = await api.patch(`reservation/update/${encodeURIComponent(id)}`, body);
  const stored = fieldOf(response, 'reservation');
  const merged = stored !== null && typeof stored === 'object' ? { ...record, ...(normalizeRecord(stored) as DocumentData) } : record;
  if (scopeUid === uid) mergeRecord(markRaw({ ...normalizeRecord(merged), id }), 'mutation');
  markReservationQueriesStale();
  await refreshSubscribedReservationQueries();
  return response;
}

/** The first array among the candidates, each item normalised; empty when there is none. */
function firstArray(...values: unknown[]): DocumentData[] {
  const found = values.find(Array.isArray) as unknown[] | undefined;
  return markRaw((found ?? []).map((item) => markRaw(normalizeRecord(item) as DocumentData)));
}

/** The e-mails an update would send, for the save dialog to show. */
export async function previewUpdateEmails(reservation: DocumentData): Promise<DocumentData[]> {
  const uid = companyUid();
  const response = await api.post('reservation/update/preview', {
    userReservationTenantUid: uid, reservationId: reservation.id, reservation: normalizeRecord(reservation),
  });
  return firstArray(fieldOf(response, 'mails'), fieldOf(fieldOf(response, 'data'), 'mails'), []);
}

/** `id` (else `uid`) of an object, the value itself when it is text. */
function identifierOf(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value !== null && typeof value === 'object') return firstText(fieldOf(value, 'id'), fieldOf(value, 'uid'));
  return '';
}

/** Path identifiers of a cancellation: owner, company profile and client of the reservation. */
export function cancellationPath(record: DocumentData, companyUidValue: string): string {
  const id = requiredId(record.id);
  const owner = firstText(fieldOf(record.companyProfile, 'ownerUserId'), record.ownerUserId, record.userReservationTenantUid, companyUidValue);
  const profileId = identifierOf(record.companyProfile) || firstText(record.companyProfileId);
  const clientId = identifierOf(record.client)
    || firstText(record.clientId, record.clientUid, fieldOf(record.passenger, 'clientId'), fieldOf(record.passenger, 'uid'));
  if (!profileId || !clientId) throw new Error(reservationMessages.cancelIdentifiersMissing);
  const segments = [owner, profileId, clientId].map(encodeURIComponent).join('/');
  return `widget/${segments}/reservations/${encodeURIComponent(id)}/cancel`;
}

export async function cancelReservation(record: DocumentData): Promise<unknown> {
  const uid = companyUid();
  const path = cancellationPath(record, uid);
  const response = await api.patch(path);
  const status = fieldOf(response, 'reservationStatus');
  if (scopeUid === uid) {
    const cancelled = { ...normalizeRecord(record), reservationStatus: isPresent(status) ? status : record.reservationStatus };
    mergeRecord(markRaw({ ...cancelled, id: String(record.id) }), 'mutation');
  }
  return response;
}

export async function deleteReservation(idValue: string): Promise<unknown> {
  const id = requiredId(idValue);
  const uid = companyUid();
  const response = await api.delete(`reservations/${encodeURIComponent(id)}`, { userReservationTenantUid: uid });
  if (scopeUid !== uid) return response;
  stopDocumentListener(id);
  const offers = offersRecords.get(id);
  if (offers) {
    stopOffers(offers, reservationMessages.deleted);
    offersRecords.delete(id);
  }
  removeReservation(id);
  markReservationQueriesStale();
  await refreshSubscribedReservationQueries();
  return response;
}

/** A copy of the record for a new pickup day; a round trip runs the route backwards. */
export function duplicateRecord(record: DocumentData, day: number, roundTrip: boolean): DocumentData {
  const { id: _id, readableId: _readableId, ...copy } = normalizeRecord(record) as DocumentData;
  copy.day = day;
  copy.duplication = { originId: record.id ?? null, originReadableId: record.readableId ?? null, roundTrip };
  if (roundTrip) {
    const pickup = copy.pu;
    copy.pu = copy.do;
    copy.do = pickup;
    copy.waypoints = Array.isArray(copy.waypoints) ? [...copy.waypoints].reverse() : [];
  }
  return copy;
}

export function duplicateReservation(record: DocumentData, day: number, roundTrip = false): Promise<CreatedReservation> {
  return createReservation({
    duplication: true,
    roundTrip: roundTrip ? true : null,
    reservation: duplicateRecord(record, day, roundTrip),
    paymentData: {},
    collect: false,
    transaction: {},
  });
}

/** An assignment action; the reservation it returns is merged into the lists and returned (null when none). */
export async function patchReservationAction(path: string, body?: unknown): Promise<ReservationRecord | null> {
  const uid = companyUid();
  const response = await api.patch(path, body);
  const stored = fieldOf(response, 'reservation') ?? fieldOf(fieldOf(response, 'data'), 'reservation');
  if (stored === null || typeof stored !== 'object') return null;
  const record = apiRecord(stored);
  if (record.id && scopeUid === uid) mergeRecord(record, 'mutation');
  return record;
}

/** After an assignment: the record merged, then the document, its offers and the subscribed lists read again. */
export async function refreshAfterAssignment(id: string, record?: DocumentData | null): Promise<void> {
  companyUid();
  if (record) applyLocalReservation({ ...record, id });
  await Promise.all([
    rereadReservation(id, true).catch((failure) => console.error('Reservation refresh failed', failure)),
    reloadOffers(id).catch((failure) => console.error('Offers refresh failed', failure)),
    refreshSubscribedReservationQueries(),
  ]);
}

// ---------------------------------------------------------------- e-mail, payments, merchants

function reservationSegment(id: string): string {
  return `reservations/${encodeURIComponent(requiredId(id))}`;
}

export async function listReservationMails(id: string): Promise<DocumentData[]> {
  companyUid();
  const response = await api.get(`${reservationSegment(id)}/mails`);
  const data = fieldOf(response, 'data');
  return firstArray(fieldOf(response, 'mails'), fieldOf(response, 'items'), fieldOf(data, 'mails'), data, response);
}

export async function listEmailActions(id: string): Promise<DocumentData[]> {
  const uid = companyUid();
  const response = await api.get(`${reservationSegment(id)}/email-notifications`, { userReservationTenantUid: uid });
  const data = fieldOf(response, 'data');
  return firstArray(fieldOf(response, 'actions'), fieldOf(response, 'items'), fieldOf(data, 'actions'), data, response);
}

export function previewEmailNotification(id: string, request: EmailNotificationRequest): Promise<unknown> {
  const uid = companyUid();
  return api.post(`${reservationSegment(id)}/email-notifications/preview`, emailNotificationBody(uid, request, false));
}

/** The answer carries `queuedCount`. */
export function sendEmailNotification(id: string, request: EmailNotificationRequest): Promise<unknown> {
  const uid = companyUid();
  return api.post(`${reservationSegment(id)}/email-notifications/send`, emailNotificationBody(uid, request, true));
}

export function submitPayment(body: DocumentData): Promise<unknown> {
  companyUid();
  return api.post('submit-payment', body);
}

/** The body comes from `buildRefundRequest`. */
export function refundPayment(body: DocumentData): Promise<unknown> {
  companyUid();
  return api.post('refund-payment', body);
}

export function deletePayment(body: DocumentData): Promise<unknown> {
  companyUid();
  return api.post('delete-payment', body);
}

export async function listActiveMerchantAccounts(): Promise<DocumentData[]> {
  const uid = companyUid();
  const response = await api.get(`active-merchant-accounts/${encodeURIComponent(uid)}`);
  const data = fieldOf(response, 'data');
  return firstArray(fieldOf(response, 'accounts'), fieldOf(data, 'accounts'), data, response);
}

export async function listClientPaymentMethods(clientUid: string): Promise<DocumentData[]> {
  const uid = companyUid();
  const response = await api.post('users/admin/client/payment-methods', { adminUid: uid, clientUid });
  const data = fieldOf(response, 'data');
  return firstArray(fieldOf(response, 'items'), fieldOf(data, 'items'), data, response);
}
