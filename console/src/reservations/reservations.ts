/**
 * The reservations service: the one gateway between the console and a
 * company's reservations, and the only module other features import from
 * this folder. Reads come from the documents port; every change goes through
 * the company API. The query cache, kept current by live listeners and the
 * company's change feed, lives in `reservation-cache.ts`.
 */
import { markRaw } from 'vue';
import { platform } from '@/platform';
import type { DocumentData, QuerySpec, Unsubscribe } from '@/platform/types';
import { api } from '@/core/api';
import type { SessionUser } from '@/core/session';
import { normalizeRecord } from './normalize-record';
import { emailNotificationBody, type EmailNotificationRequest } from './email-notification';
import { fieldOf, isPresent } from './record-fields';
import {
  activeScope, apiRecord, applyLocalReservation, companyUid, documentRecord, forgetReservation, markReservationQueriesStale,
  mergeRecord, readableText, recordsOf, refreshSubscribedReservationQueries, reloadOffers, removeReservation,
  rereadReservation, reservationMessages, reservationPath, reservationsPath, signedInUser, type ReservationRecord,
} from './reservation-cache';

export {
  peekReservationQuery, subscribeReservationQuery, loadReservationQuery, markReservationQueriesStale,
  refreshSubscribedReservationQueries, applyLocalReservation, loadOffers, reloadOffers, reservationMessages, maxIdleQueryEntries,
  type ReservationRecord, type ReservationQuery, type QueryResultSource, type ReservationQueryResult, type QuerySubscriber,
} from './reservation-cache';

export { normalizeRecord, maxRecordDepth } from './normalize-record';
export { instantMillis, instantDate, instantSeconds, secondsMillisThreshold } from './instant';
export {
  statusLabel, isCancelledLabel, statusIdByName, quotedStatusId, quoteRequestedStatusId, tripStatusDisplay,
  canonicalDriverStatus, quotedStatusFallbackId, quoteRequestedStatusFallbackId, tripStatusIds, type StatusRecord,
} from './status-labels';
export { targetPrice } from './target-price';
export { displayTotal, noDisplayTotal } from './display-total';
export {
  derivePaymentStatus, netPaidCents, transactionRef, refundedIdsOf, isNamedByRefund, type DerivedPaymentStatus,
} from './payment-status';
export { reservationSource, type ReservationSource } from './reservation-source';
export { buildRefundRequest, refundMessages, type RefundInput, type RefundActor, type RefundRequest } from './refund-request';
export { queryCacheKey } from './cache-key';
export type { EmailNotificationRequest } from './email-notification';

// ---------------------------------------------------------------- reads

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

// ---------------------------------------------------------------- changes through the company API

function creatorOf(user: SessionUser): { email: string; role: string; displayName: string } {
  return { email: user.email ?? '', role: user.activeRole ?? '', displayName: user.displayName ?? '' };
}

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
  if (activeScope() === uid) mergeRecord(markRaw({ ...normalizeRecord(merged), id }), 'mutation');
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
  if (activeScope() === uid) {
    const cancelled = { ...normalizeRecord(record), reservationStatus: isPresent(status) ? status : record.reservationStatus };
    mergeRecord(markRaw({ ...cancelled, id: String(record.id) }), 'mutation');
  }
  return response;
}

export async function deleteReservation(idValue: string): Promise<unknown> {
  const id = requiredId(idValue);
  const uid = companyUid();
  const response = await api.delete(`reservations/${encodeURIComponent(id)}`, { userReservationTenantUid: uid });
  if (activeScope() !== uid) return response;
  forgetReservation(id);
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
  if (record.id && activeScope() === uid) mergeRecord(record, 'mutation');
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

/** TLC readiness of drivers for a reservation; the answer carries `results` (else `data.results`). */
export function postTlcAssignmentPreflight(
  id: string, liveOfficialCheck: boolean, candidates: ReadonlyArray<{ driverUid: string; selectedVehicle: unknown }>,
): Promise<unknown> {
  const uid = companyUid();
  return api.post(`reservations/${encodeURIComponent(requiredId(id))}/tlc-assignment-preflight`, {
    userReservationTenantUid: uid, liveOfficialCheck, candidates,
  });
}

/** Live TLC check of an ad-hoc driver before a flash assignment. */
export function postFlashAssignmentPreflight(id: string, body: DocumentData): Promise<unknown> {
  companyUid();
  return api.post(`reservations/${encodeURIComponent(requiredId(id))}/flash-assignment/preflight`, body);
}

/** The flash assignment itself; the stored reservation is merged like every assignment action's. */
export function sendFlashAssignment(id: string, body: DocumentData): Promise<ReservationRecord | null> {
  return patchReservationAction(`reservations/${encodeURIComponent(requiredId(id))}/flash-assignment`, body);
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
