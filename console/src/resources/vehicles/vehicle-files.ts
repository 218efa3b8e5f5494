/**
 * Rules of the vehicle editors: which files they accept, where they are stored, what a fleet
 * vehicle still lacks (the stepper's issue counts), what is saved, and how a clean-up is counted.
 * Plain functions over plain records so the editor component stays a thin view.
 */
import { sanitizeFileName } from '@/core/storage-paths';

export const megabyte = 1024 * 1024;
export const documentLimitBytes = 20 * megabyte;
export const galleryLimitBytes = 15 * megabyte;

export interface FleetDocumentKind {
  key: string;
  label: string;
  description: string;
  needsExpiration: boolean;
}

export const fleetDocuments: readonly FleetDocumentKind[] = [
  { key: 'fh1', label: 'FH1', description: 'For-hire vehicle license document.', needsExpiration: true },
  { key: 'registration', label: 'Registration', description: 'Current vehicle registration.', needsExpiration: true },
  { key: 'tlc', label: 'TLC window sticker', description: 'Current TLC window-sticker evidence.', needsExpiration: true },
  { key: 'dmv', label: 'DMV inspection sticker', description: 'Current DMV inspection evidence.', needsExpiration: true },
  { key: 'liability', label: 'Liability insurance', description: 'Insurance document with the driver listed.', needsExpiration: false },
];

/** A stored attachment; `__`-keys are local to the editor (pending preview, license key). */
export interface Attachment {
  expiration?: number | null;
  fileName: string | null;
  pdf: boolean;
  image: boolean;
  storage: string | null;
  name?: string;
  [local: string]: unknown;
}

export interface SpecialLicense {
  __key?: string;
  name: string;
  expiration: number | null;
  attachment: Attachment;
  storage?: string | null;
  [other: string]: unknown;
}

export const emptyAttachment = (): Attachment => ({ fileName: null, pdf: false, image: false, storage: null });
export const emptyDocument = (): Attachment => ({ expiration: null, ...emptyAttachment() });

// ---------------------------------------------------------------- accepting files

export interface FileLike {
  name: string;
  type: string;
  size: number;
}

const isImageType = (type: string) => /^image\//i.test(type.trim());
const isPdfType = (type: string) => type.trim().toLowerCase() === 'application/pdf';

/** Documents and license attachments: an image or a PDF up to 20 MB, by the declared type. */
export function acceptsDocument(file: FileLike): boolean {
  return (isImageType(file.type) || isPdfType(file.type)) && file.size <= documentLimitBytes;
}

/** Gallery pictures: images up to 15 MB. */
export function acceptsGalleryImage(file: FileLike): boolean {
  return isImageType(file.type) && file.size <= galleryLimitBytes;
}

/** The flags an accepted file sets on its entry. */
export function fileFlags(file: FileLike): { fileName: string; pdf: boolean; image: boolean } {
  return { fileName: file.name, pdf: isPdfType(file.type), image: isImageType(file.type) };
}

/** ".pdf" at the end of a name or address, or before a blank, "?" or "#". */
export function looksLikePdf(text: unknown): boolean {
  return typeof text === 'string' && /\.pdf(?:$|[\s?#])/i.test(text);
}

// ---------------------------------------------------------------- dates

/** Epoch milliseconds of 12:00 local time on a "YYYY-MM-DD" date; null when blank or malformed. */
export function noonLocal(date: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  if (!m) return null;
  const at = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12, 0, 0, 0);
  return Number.isNaN(at.getTime()) ? null : at.getTime();
}

/** The local calendar date ("YYYY-MM-DD") of stored epoch milliseconds, or "". */
export function localDate(ms: unknown): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '';
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// ---------------------------------------------------------------- storage paths

export function vehicleTypePicturePath(owner: string, now: number, index: number, fileName: string): string {
  return `users/${owner}/vehicles/${now}-${index}-${sanitizeFileName(fileName)}`;
}

export function fleetPicturePath(owner: string, documentId: string, now: number, index: number, fileName: string): string {
  return `users/${owner}/fleet/${documentId}/pictures/${now}-${index}-${sanitizeFileName(fileName)}`;
}

export function fleetDocumentPath(owner: string, documentId: string, key: string, now: number, fileName: string): string {
  return `users/${owner}/fleet/${documentId}/documents/${key}/${now}-${sanitizeFileName(fileName)}`;
}

export function licensePath(owner: string, documentId: string, now: number, index: number, licenseName: string, fileName: string): string {
  const name = sanitizeFileName(licenseName.trim()) || 'license';
  return `users/${owner}/fleet/${documentId}/other-licenses/${now}-${index}-${name}-${sanitizeFileName(fileName)}`;
}

/**
 * The object path a stored address denotes: a download address of the local backend
 * (`/storage/v1/o/{path}`) or of the cloud store (`/v0/b/{bucket}/o/{path}`). Null for anything else.
 */
export function storageObjectPath(address: string): string | null {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  const m = /^\/(?:storage\/v1|v0\/b\/[^/]+)\/o\/([^/]+)$/.exec(url.pathname);
  if (!m) return null;
  try {
    const path = decodeURIComponent(m[1]);
    return path.split('/').every((s) => s !== '' && s !== '.' && s !== '..') ? path : null;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------- form state

const text = (v: unknown) => (typeof v === 'string' ? v : v === null || v === undefined ? '' : String(v));
const blank = (v: unknown) => text(v).trim() === '';

function copyAttachment(value: unknown): Attachment {
  const o = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return { ...emptyAttachment(), ...JSON.parse(JSON.stringify(o)) } as Attachment;
}

/** `documents` of the form: the five entries, defaults overlaid with what is stored. */
export function initialDocuments(stored: unknown): Record<string, Attachment> {
  const source = stored && typeof stored === 'object' ? (stored as Record<string, unknown>) : {};
  return Object.fromEntries(fleetDocuments.map((d) => [d.key, { ...emptyDocument(), ...copyAttachment(source[d.key]) }]));
}

/** `otherLicenses` of the form: copies with a fresh local key each. */
export function initialLicenses(stored: unknown, newKey: () => string): SpecialLicense[] {
  if (!Array.isArray(stored)) return [];
  return stored
    .filter((l) => l && typeof l === 'object')
    .map((l) => {
      const copy = JSON.parse(JSON.stringify(l)) as Record<string, unknown>;
      return { ...copy, __key: newKey(), name: text(copy.name), expiration: typeof copy.expiration === 'number' ? copy.expiration : null, attachment: copyAttachment(copy.attachment) } as SpecialLicense;
    });
}

/** Present: a pending file, a stored address or a file name. */
export function attachmentPresent(entry: Attachment | undefined | null, pending = false): boolean {
  return pending || (!!entry && (!blank(entry.storage) || !blank(entry.fileName)));
}

const hasExpiration = (entry: { expiration?: unknown } | undefined | null) => typeof entry?.expiration === 'number' && Number.isFinite(entry.expiration);

/** The invalid keys of one standard document. */
export function documentIssueKeys(kind: FleetDocumentKind, entry: Attachment | undefined, pending: boolean, creating: boolean): string[] {
  const present = attachmentPresent(entry, pending);
  const dated = hasExpiration(entry);
  const keys: string[] = [];
  if (creating) {
    if (!kind.needsExpiration) return keys;
    if (dated && !present) keys.push(`documents.${kind.key}.fileName`);
    if (present && !dated) keys.push(`documents.${kind.key}.expiration`);
    return keys;
  }
  if (!present) keys.push(`documents.${kind.key}.fileName`);
  if (kind.needsExpiration && !dated) keys.push(`documents.${kind.key}.expiration`);
  return keys;
}

/** The invalid keys of the special license at `index`. */
export function licenseIssueKeys(license: SpecialLicense, index: number, pending: boolean, creating: boolean): string[] {
  const keys: string[] = [];
  const present = attachmentPresent(license.attachment, pending);
  if (blank(license.name)) keys.push(`otherLicenses.${index}.name`);
  if (!present) keys.push(`otherLicenses.${index}.attachment`);
  if (!hasExpiration(license) && (creating || present)) keys.push(`otherLicenses.${index}.expiration`);
  return keys;
}

/** A passengers or luggage count outside 1…capacity (capacity only when the type has a finite one). */
export function capacityIssue(value: unknown, capacity: unknown): boolean {
  if (value === null || value === undefined || (typeof value === 'string' && value.trim() === '')) return true;
  const n = Number(value);
  if (!Number.isFinite(n) || n < 1) return true;
  const cap = capacity === null || capacity === undefined || capacity === '' ? NaN : Number(capacity);
  return Number.isFinite(cap) && n > cap;
}

export function capacityMessage(what: 'Passengers' | 'Luggage', capacity: unknown): string {
  const cap = capacity === null || capacity === undefined || capacity === '' ? NaN : Number(capacity);
  return `${what} must be between 1 and ${Number.isFinite(cap) ? cap : 'the selected vehicle-type capacity'}.`;
}

export const fleetSteps = [
  { key: 'general', label: 'General', description: 'Set the vehicle identity, capacity, base type, and visibility.' },
  { key: 'mainInfo', label: 'Main info', description: 'Record the plate, make, model, year, and color.' },
  { key: 'documents', label: 'Documents', description: 'Upload the five standard compliance documents and their expiration dates.' },
  { key: 'pictures', label: 'Pictures', description: 'Add landscape vehicle images for dispatch and booking views.' },
  { key: 'otherLicenses', label: 'Other special licenses', description: 'Maintain any additional permit name, attachment, and expiration date.' },
] as const;

export type FleetStep = (typeof fleetSteps)[number]['key'];

export interface FleetState {
  values: Record<string, unknown>;
  creating: boolean;
  /** The chosen vehicle type, when loaded. */
  vehicleType: Record<string, unknown> | null;
  /** Document keys and license local keys with a pending file. */
  pendingDocuments: ReadonlySet<string>;
  pendingLicenses: ReadonlySet<string>;
  galleryCount: number;
}

export interface FleetIssues {
  steps: Record<FleetStep, string[]>;
  total: number;
}

/** Every issue of a fleet vehicle by step, as the keys a save attempt marks invalid. */
export function fleetIssues(state: FleetState): FleetIssues {
  const v = state.values;
  const general: string[] = [];
  if (blank(v.name)) general.push('name');
  if (blank(v.base)) general.push('base');
  if (capacityIssue(v.passengers, state.vehicleType?.passengers)) general.push('passengers');
  if (capacityIssue(v.luggage, state.vehicleType?.luggage)) general.push('luggage');
  const mainInfo = ['mainInfo.plate', 'mainInfo.brand', 'mainInfo.carModel', 'mainInfo.year', 'mainInfo.color'].filter((k) => blank(v[k]));
  const docs = (v.documents && typeof v.documents === 'object' ? v.documents : {}) as Record<string, Attachment>;
  const documents = fleetDocuments.flatMap((kind) => documentIssueKeys(kind, docs[kind.key], state.pendingDocuments.has(kind.key), state.creating));
  const pictures = !state.creating && state.galleryCount === 0 ? ['pictures'] : [];
  const licenses = Array.isArray(v.otherLicenses) ? (v.otherLicenses as SpecialLicense[]) : [];
  const otherLicenses = licenses.flatMap((l, i) => licenseIssueKeys(l, i, state.pendingLicenses.has(String(l.__key ?? '')), state.creating));
  const steps = { general, mainInfo, documents, pictures, otherLicenses };
  return { steps, total: Object.values(steps).reduce((n, keys) => n + keys.length, 0) };
}

export const issueText = (n: number) => (n === 0 ? 'Complete' : `${n} ${n === 1 ? 'issue' : 'issues'}`);

// ---------------------------------------------------------------- payload

/** Without local entries: `__`-keys and file objects. */
export function withoutLocal<T extends Record<string, unknown>>(entry: T): T {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(entry)) {
    if (k.startsWith('__') || (typeof Blob !== 'undefined' && v instanceof Blob)) continue;
    out[k] = v;
  }
  return out as T;
}

/** `documents` and `otherLicenses` as they are saved. */
export function cleanFleetPayload(values: Record<string, unknown>): void {
  const docs = (values.documents && typeof values.documents === 'object' ? values.documents : {}) as Record<string, Attachment>;
  values.documents = Object.fromEntries(fleetDocuments.map((d) => [d.key, withoutLocal({ ...emptyDocument(), ...(docs[d.key] ?? {}) })]));
  const licenses = Array.isArray(values.otherLicenses) ? (values.otherLicenses as SpecialLicense[]) : [];
  values.otherLicenses = licenses.map((l) => ({ ...withoutLocal(l), attachment: withoutLocal({ ...emptyAttachment(), ...(l.attachment ?? {}) }) }));
}

/** The saved pictures of a form value: a list or comma-separated text, trimmed, empties dropped. */
export function savedPictures(value: unknown): string[] {
  const list = Array.isArray(value) ? value : typeof value === 'string' ? value.split(',') : [];
  return list.map((p) => text(p).trim()).filter((p) => p !== '');
}

// ---------------------------------------------------------------- clean-up

/** Every stored address a record refers to, each once. */
export function recordAddresses(record: Record<string, unknown>, fleet: boolean): string[] {
  const out: string[] = [];
  const add = (v: unknown) => {
    if (typeof v === 'string' && v.trim() !== '' && !out.includes(v.trim())) out.push(v.trim());
  };
  savedPictures(record.pictures).forEach(add);
  add(record.picture);
  add(record.image);
  if (fleet) {
    const docs = record.documents && typeof record.documents === 'object' ? (record.documents as Record<string, Attachment>) : {};
    for (const entry of Object.values(docs)) add(entry?.storage);
    for (const l of Array.isArray(record.otherLicenses) ? (record.otherLicenses as SpecialLicense[]) : []) {
      add(l?.storage);
      add(l?.attachment?.storage);
    }
  }
  return out;
}

/** Removals that really failed: a missing object is already what a removal wants. */
export function failedRemovals(results: readonly PromiseSettledResult<unknown>[]): number {
  return results.filter((r) => r.status === 'rejected' && (r.reason as { code?: unknown } | null)?.code !== 'storage/object-not-found').length;
}

export const replacedCleanupMessage = (n: number) => `${n} replaced vehicle attachment${n === 1 ? '' : 's'} could not be cleaned up.`;

export const deleteCleanupMessage = (n: number) =>
  `${n} stored attachment${n === 1 ? ' could' : 's could'} not be removed. The record was not deleted; retry after checking storage access.`;

export const invalidAddressMessage = (detail: string) => `A stored attachment has an invalid storage URL. The record was not deleted. ${detail}`;
