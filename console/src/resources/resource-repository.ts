/**
 * The one place where company resources are read from and written to the backend. It turns a
 * resource definition plus the editor's flat form values into documents or company-API requests,
 * runs list and option listeners and reads single records robustly. It keeps no state: every
 * operation takes the administrator's uid (the tenant root users/{uid}) and the definition.
 */
import { platform } from '@/platform';
import type { DocumentData, DocumentSnapshot, QuerySpec, Unsubscribe } from '@/platform/types';
import { api } from '@/core/api';
import type { FieldDefinition, ResourceDefinition } from './resources';

export type ResourceRecord = DocumentData & { id: string };
export type FormValues = Record<string, unknown>;

export interface LatLng {
  lat: number;
  lng: number;
}

export interface CompanyProfilePreflight {
  canDelete?: boolean;
  companyProfileName?: string;
  blockers?: { id?: string; code?: string; message?: string }[];
  impact?: Record<string, unknown>;
  [key: string]: unknown;
}

export const singleReadTimeoutMs = 12_000;
export const reorderBatchSize = 450;
export const memberChangeLimit = 500;
export const communityDeleteBatchSize = 499;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value) && Object.getPrototypeOf(value) === Object.prototype;

/** Lists and plain maps are copied; any other object (a timestamp, a reference) is carried over as is. */
export function deepCopy<T>(value: T): T {
  if (Array.isArray(value)) return value.map((item) => deepCopy(item)) as T;
  if (isPlainObject(value)) {
    const copy: Record<string, unknown> = {};
    for (const [key, inner] of Object.entries(value)) copy[key] = deepCopy(inner);
    return copy as T;
  }
  return value;
}

const steps = (path: string) => path.split('.').filter((step) => step !== '');

export function getByPath(record: unknown, path: string, fallback: unknown = undefined): unknown {
  let at: unknown = record;
  for (const step of steps(path)) {
    if (at === null || typeof at !== 'object') return fallback;
    at = (at as Record<string, unknown>)[step];
  }
  return at === null || at === undefined ? fallback : at;
}

export function setByPath(document: Record<string, unknown>, path: string, value: unknown): void {
  const parts = steps(path);
  if (parts.length === 0) return;
  let at = document;
  for (const step of parts.slice(0, -1)) {
    const next = at[step];
    if (next === null || typeof next !== 'object' || Array.isArray(next)) at[step] = {};
    at = at[step] as Record<string, unknown>;
  }
  at[parts[parts.length - 1]] = value;
}

export function memberKey(member: unknown): string {
  if (!member || typeof member !== 'object') return '';
  for (const key of ['uid', 'id', 'code', 'email']) {
    const value = (member as Record<string, unknown>)[key];
    if (value === null || value === undefined) continue;
    const text = String(value).trim();
    if (text !== '') return text;
  }
  return '';
}

export function normalizeFieldValue(field: Pick<FieldDefinition, 'type'>, value: unknown): unknown {
  switch (field.type) {
    case 'number': {
      if (value === null || value === undefined || value === '') return null;
      const n = Number(value);
      return Number.isFinite(n) ? n : null;
    }
    case 'boolean':
      return value === true || value === 'true' || value === '1';
    case 'array':
    case 'multi-reference':
      if (Array.isArray(value)) return value;
      return String(value ?? '')
        .split(',')
        .map((piece) => piece.trim())
        .filter((piece) => piece !== '');
    default:
      return typeof value === 'string' ? value.trim() : value;
  }
}

export function resourceLabel(record: Record<string, unknown>, labelFields: readonly string[]): string {
  for (const key of labelFields) {
    const value = getByPath(record, key, '');
    if (value !== '' && String(value) !== '') return String(value);
  }
  return `#${String(record.id ?? '')}`;
}

// ---------------------------------------------------------------- geofence polygons

function toPoint(value: unknown): LatLng | null {
  if (!value || typeof value !== 'object') return null;
  const point = value as Record<string, unknown>;
  const lat = Number(point.lat);
  const lng = Number(point.lng);
  if (point.lat === null || point.lng === null || point.lat === '' || point.lng === '') return null;
  return Number.isFinite(lat) && Number.isFinite(lng) ? { lat, lng } : null;
}

/** The polygons of the geofence form value: "lat,lng;lat,lng;…" text or one of the list forms. */
export function parseGeofencePath(value: unknown): LatLng[][] {
  if (typeof value === 'string') {
    if (value.trim() === '') return [];
    const points: LatLng[] = [];
    for (const pair of value.split(';')) {
      const parts = pair.split(',');
      if (parts.length !== 2 || parts[0].trim() === '' || parts[1].trim() === '') continue;
      const lat = Number(parts[0]);
      const lng = Number(parts[1]);
      if (Number.isFinite(lat) && Number.isFinite(lng)) points.push({ lat, lng });
    }
    if (points.length < 3) throw new Error('A geofence polygon needs at least three valid points.');
    return [points];
  }
  if (!Array.isArray(value) || value.length === 0) return [];
  let raw: unknown[][];
  const first = value[0];
  if (Array.isArray(first)) raw = value.map((ring) => (Array.isArray(ring) ? ring : []));
  else if (first && typeof first === 'object' && Array.isArray((first as { points?: unknown }).points))
    raw = value.map((item) => {
      const points = item && typeof item === 'object' ? (item as { points?: unknown }).points : undefined;
      return Array.isArray(points) ? points : [];
    });
  else raw = [value];
  const polygons = raw.map((ring) => ring.map(toPoint).filter((p): p is LatLng => p !== null)).filter((ring) => ring.length > 0);
  if (polygons.some((ring) => ring.length < 3)) throw new Error('Every geofence polygon needs at least three valid points.');
  return polygons;
}

/** Polygons as text ("lat,lng;…"), one ring. */
export function formatGeofencePath(ring: readonly LatLng[]): string {
  return ring.map((p) => `${p.lat},${p.lng}`).join(';');
}

// ---------------------------------------------------------------- documents and patches

function mirrorValue(value: unknown): unknown {
  const first = Array.isArray(value) ? value[0] : value;
  return first === undefined || first === '' || !first ? null : first;
}

export function buildResourceDocument(
  definition: Pick<ResourceDefinition, 'fields' | 'defaults'>,
  values: FormValues,
  existing: Record<string, unknown> | null,
): Record<string, unknown> {
  const document = deepCopy(existing ?? (definition.defaults as Record<string, unknown>)) as Record<string, unknown>;
  delete document.id;
  for (const field of definition.fields) {
    if (field.transient) continue;
    if (field.virtual === 'geofencePath') {
      const polygons = parseGeofencePath(values[field.key]);
      document.path = polygons[0] ?? [];
      document.paths = polygons.map((points) => ({ points }));
      continue;
    }
    const value = normalizeFieldValue(field, values[field.key]);
    setByPath(document, field.key, value);
    if (field.mirrorFirstTo) setByPath(document, field.mirrorFirstTo, mirrorValue(value));
  }
  return document;
}

export function buildResourcePatch(definition: Pick<ResourceDefinition, 'fields'>, values: FormValues): Record<string, unknown> {
  const patch: Record<string, unknown> = {};
  for (const field of definition.fields) {
    if (field.transient) continue;
    if (field.virtual === 'geofencePath') {
      const polygons = parseGeofencePath(values[field.key]);
      patch.path = polygons[0] ?? [];
      patch.paths = polygons.map((points) => ({ points }));
      continue;
    }
    const value = normalizeFieldValue(field, values[field.key]);
    patch[field.key] = value;
    if (field.mirrorFirstTo) patch[field.mirrorFirstTo] = mirrorValue(value);
  }
  return patch;
}

// ---------------------------------------------------------------- reading

const collectionPath = (uid: string, definition: Pick<ResourceDefinition, 'collection'>) => `users/${uid}/${definition.collection}`;

function toRecord(snapshot: DocumentSnapshot): ResourceRecord {
  // The document id wins over a stored `id` field.
  return { ...(snapshot.data() ?? {}), id: snapshot.id };
}

function orderNumber(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

const collator = new Intl.Collator();

/** Order of an unordered listener's records: numeric orders first and ascending, then by label. */
export function sortUnordered(records: ResourceRecord[], definition: Pick<ResourceDefinition, 'orderBy' | 'labelFields'>): ResourceRecord[] {
  const key = definition.orderBy ?? 'order';
  return [...records].sort((a, b) => {
    const x = orderNumber(getByPath(a, key));
    const y = orderNumber(getByPath(b, key));
    if (x !== null && y !== null && x !== y) return x - y;
    if (x !== null && y === null) return -1;
    if (x === null && y !== null) return 1;
    return collator.compare(resourceLabel(a, definition.labelFields), resourceLabel(b, definition.labelFields));
  });
}

export function listenResources(
  uid: string,
  definition: Pick<ResourceDefinition, 'collection' | 'orderBy' | 'listenUnordered' | 'labelFields'>,
  onRecords: (records: ResourceRecord[]) => void,
  onError: (error: Error) => void,
): Unsubscribe {
  const query: QuerySpec = { collection: collectionPath(uid, definition) };
  if (definition.orderBy && !definition.listenUnordered) query.orderBy = { field: definition.orderBy, direction: 'asc' };
  return platform.documents.onQuery(
    query,
    (snapshot) => {
      const records = snapshot.docs.map(toRecord);
      onRecords(definition.listenUnordered && definition.orderBy ? sortUnordered(records, definition) : records);
    },
    onError,
  );
}

function optionMatches(record: Record<string, unknown>, filter: { field: string; equals: unknown }): boolean {
  const value = getByPath(record, filter.field);
  if (typeof filter.equals === 'string') return String(value ?? '').toLowerCase() === filter.equals.toLowerCase();
  return value === filter.equals;
}

export function listenFieldOptions(
  uid: string,
  field: Pick<FieldDefinition, 'label' | 'optionSource'>,
  onOptions: (options: ResourceRecord[]) => void,
  onError: (error: Error) => void,
): Unsubscribe {
  const source = field.optionSource;
  if (!source) throw new Error(`No option source is configured for ${field.label}.`);
  const query: QuerySpec = { collection: source.scope === 'tenant' ? `users/${uid}/${source.collection}` : source.collection };
  // Company profiles are read unordered: a profile without `order` would be left out.
  if (source.orderBy && source.collection !== 'company-profiles') query.orderBy = { field: source.orderBy, direction: 'asc' };
  return platform.documents.onQuery(
    query,
    (snapshot) => {
      const records = snapshot.docs.map(toRecord);
      onOptions(records.filter((record) => (source.filters ?? []).every((filter) => optionMatches(record, filter))));
    },
    onError,
  );
}

export async function getResource(
  uid: string,
  definition: Pick<ResourceDefinition, 'collection' | 'singular'>,
  id: string,
): Promise<ResourceRecord> {
  const path = `${collectionPath(uid, definition)}/${id}`;
  try {
    const cached = await platform.documents.getCached(path);
    if (cached?.exists) return toRecord(cached);
  } catch {
    // A failing cache read only means there is no cached copy.
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`Tessaro could not load this ${definition.singular}. Check the connection and try again.`)),
      singleReadTimeoutMs,
    );
  });
  try {
    const snapshot = await Promise.race([platform.documents.get(path), timeout]);
    if (snapshot.exists) return toRecord(snapshot);
    const found = await Promise.race([
      platform.documents.query({ collection: collectionPath(uid, definition), where: [{ field: 'id', op: '==', value: id }], limit: 1 }),
      timeout,
    ]);
    if (found.docs.length > 0) return toRecord(found.docs[0]);
  } finally {
    clearTimeout(timer);
  }
  throw new Error(`This ${definition.singular} no longer exists.`);
}

// ---------------------------------------------------------------- writing

function randomBase36(length: number): string {
  let out = '';
  while (out.length < length) out += Math.random().toString(36).slice(2);
  return out.slice(0, length);
}

export function fleetDocumentId(value: unknown, now = Date.now()): string {
  const id = String(value ?? '').trim().replace(/[^A-Za-z0-9_-]+/g, '-');
  return id !== '' ? id : `vehicle-${now}-${randomBase36(7)}`;
}

async function nextOrder(uid: string, definition: Pick<ResourceDefinition, 'collection'>): Promise<number> {
  const snapshot = await platform.documents.query({ collection: collectionPath(uid, definition) });
  let highest = 0;
  for (const doc of snapshot.docs) {
    const order = Number(doc.data()?.order);
    if (Number.isFinite(order) && order > highest) highest = order;
  }
  return highest + 1;
}

function clientPassengers(values: FormValues, existing: Record<string, unknown> | null, client: Record<string, unknown>): unknown[] {
  if (Array.isArray(values.__passengers)) return values.__passengers;
  if (existing && Array.isArray(existing.passengers)) return existing.passengers;
  if (client.type === 'individual') {
    return [
      {
        firstName: client.firstName,
        lastName: client.lastName,
        email: client.email,
        phone: client.phone,
        additionalPhone: client.additionalPhone,
        default: true,
        individual: true,
      },
    ];
  }
  return [];
}

export async function saveResource(
  uid: string,
  definition: ResourceDefinition,
  id: string,
  existing: Record<string, unknown> | null,
  values: FormValues,
): Promise<string> {
  const creating = !id;
  let recordId = String(existing?.id ?? id ?? '');
  const document = buildResourceDocument(definition, values, existing);
  if (creating && definition.orderBy === 'order' && orderNumber(document.order) === null) {
    document.order = await nextOrder(uid, definition);
  }

  switch (definition.saveStrategy) {
    case 'clients-api': {
      const passengers = clientPassengers(values, existing, document);
      if (!creating) {
        const removedPassengers = Array.isArray(values.__removedPassengers) ? values.__removedPassengers : [];
        await api.patch('clients', { client: document, passengers, removedPassengers, uid, clientId: recordId });
      } else {
        await api.post('clients', { client: document, passengers, adminUid: uid });
      }
      return recordId;
    }
    case 'company-profile-api': {
      if (!creating) {
        await api.post('company-profiles/update', { uid, companyProfileId: recordId, companyProfile: document });
        return recordId;
      }
      if (isPlainObject(document.coveredArea)) {
        delete document.coveredArea.paths;
        delete document.coveredArea.fencesList;
      }
      const areas = Array.isArray(values.__areas) ? values.__areas : [];
      const answer = (await api.post('company-profiles/create', { uid, companyProfile: document, areas })) as { id?: unknown } | null;
      return String(answer?.id ?? '');
    }
    case 'merchant-api': {
      // Secrets travel only in the request body: the document never holds them.
      const secret = String(values.secret ?? '').trim();
      const account = { ...document };
      delete account.secret;
      const body: Record<string, unknown> = { account, user: uid };
      if (secret !== '') body.secret = secret;
      if (!creating) await api.put(`update-merchant/${encodeURIComponent(recordId)}`, body);
      else await api.post('create-merchant', body);
      return recordId;
    }
    default:
      break;
  }

  if (definition.key === 'fleet' && creating) {
    recordId = fleetDocumentId(values.__documentId);
    await platform.documents.set(`${collectionPath(uid, definition)}/${recordId}`, document);
    return recordId;
  }
  if (!creating) {
    await platform.documents.update(`${collectionPath(uid, definition)}/${recordId}`, buildResourcePatch(definition, values));
    return recordId;
  }
  return platform.documents.add(collectionPath(uid, definition), document);
}

export async function reorderResources(
  uid: string,
  definition: Pick<ResourceDefinition, 'collection' | 'orderBy' | 'fields' | 'title'>,
  records: readonly { id: string }[],
): Promise<void> {
  if (definition.orderBy !== 'order' || !definition.fields.some((f) => f.key === 'order')) {
    throw new Error(`${definition.title} does not support manual ordering.`);
  }
  // Each batch commits before the next is built; a failure leaves the earlier batches in place.
  for (let start = 0; start < records.length; start += reorderBatchSize) {
    const batch = platform.documents.batch();
    records.slice(start, start + reorderBatchSize).forEach((record, i) => {
      batch.update(`${collectionPath(uid, definition)}/${record.id}`, { order: start + i + 1 });
    });
    await batch.commit();
  }
}

export async function setResourceEnabled(
  uid: string,
  definition: Pick<ResourceDefinition, 'collection' | 'fields' | 'title'>,
  id: string,
  enabled: boolean,
): Promise<void> {
  if (!definition.fields.some((f) => f.key === 'enabled' && f.type === 'boolean')) {
    throw new Error(`${definition.title} does not support an enabled status.`);
  }
  await platform.documents.update(`${collectionPath(uid, definition)}/${id}`, { enabled });
}

export async function deleteCompanyProfilePreflight(uid: string, companyProfileId: string): Promise<CompanyProfilePreflight> {
  return (await api.post('company-profiles/delete-preflight', { uid, companyProfileId })) as CompanyProfilePreflight;
}

export async function deleteResource(
  uid: string,
  definition: Pick<ResourceDefinition, 'collection' | 'saveStrategy' | 'key'>,
  record: { id: string },
  options: { confirmationName?: string } = {},
): Promise<unknown> {
  const path = `${collectionPath(uid, definition)}/${record.id}`;
  if (definition.collection === 'communities') {
    const group = await platform.documents.query({ collection: `${path}/group` });
    for (let start = 0; start < group.docs.length; start += communityDeleteBatchSize) {
      const batch = platform.documents.batch();
      for (const doc of group.docs.slice(start, start + communityDeleteBatchSize)) batch.delete(doc.path);
      await batch.commit();
    }
    await platform.documents.batch().delete(path).commit();
    return undefined;
  }
  if (definition.saveStrategy === 'company-profile-api') {
    const confirmationName = String(options.confirmationName ?? '').trim();
    if (!confirmationName) throw new Error('Type the company profile name to confirm permanent deletion.');
    return api.post('company-profiles/delete', { uid, companyProfileId: record.id, confirmationName });
  }
  await platform.documents.delete(path);
  return undefined;
}

export async function listLinkedUsers(uid: string): Promise<ResourceRecord[]> {
  const snapshot = await platform.documents.query({ collection: `users/${uid}/linked-users` });
  return snapshot.docs.map((doc) => {
    const data = doc.data() ?? {};
    const stored = data.id;
    return { ...data, id: stored !== undefined && stored !== null && stored !== '' ? String(stored) : doc.id };
  });
}

export interface CommunityMember extends Record<string, unknown> {
  __groupDocumentId?: string;
}

export async function listCommunityMembers(uid: string, communityId: string): Promise<CommunityMember[]> {
  if (!communityId) return [];
  const snapshot = await platform.documents.query({ collection: `users/${uid}/communities/${communityId}/group` });
  return snapshot.docs.map((doc) => ({ ...(doc.data() ?? {}), __groupDocumentId: doc.id }));
}

export async function syncCommunityMembers(uid: string, communityId: string, desired: readonly CommunityMember[]): Promise<void> {
  const group = `users/${uid}/communities/${communityId}/group`;
  const current = await listCommunityMembers(uid, communityId);
  const wanted = new Map<string, CommunityMember>();
  for (const member of desired) {
    const key = memberKey(member);
    if (key) wanted.set(key, member);
  }
  const held = new Map<string, CommunityMember>();
  for (const member of current) {
    const key = memberKey(member);
    if (key) held.set(key, member);
  }
  const removals = [...held].filter(([key]) => !wanted.has(key)).map(([, m]) => m);
  const additions = [...wanted].filter(([key]) => !held.has(key)).map(([, m]) => m);
  if (removals.length + additions.length > memberChangeLimit) {
    throw new Error('This update contains too many member changes. Save the community in smaller steps.');
  }
  if (removals.length + additions.length === 0) return;
  const batch = platform.documents.batch();
  for (const member of removals) batch.delete(`${group}/${member.__groupDocumentId}`);
  for (const member of additions) {
    const data = { ...member };
    delete data.__groupDocumentId;
    batch.set(`${group}/${platform.documents.newId()}`, data);
  }
  await batch.commit();
}
