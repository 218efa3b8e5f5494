/**
 * The console's one seam to the outside world. Every screen and store reaches
 * authentication, documents, files, the company API's transport and the desktop
 * host through these shapes; the adapters (local backend, cloud SDK) implement
 * them. Nothing outside this folder imports an SDK, calls `fetch` or touches the
 * host's bridge (the lint enforces the imports; see eslint.config.js).
 */

export type Unsubscribe = () => void;

/** Error of every platform call. `code` follows the platform vocabulary:
 *  "auth/invalid-credential", "not-found", "permission-denied", "storage/object-not-found"… */
export interface PlatformError extends Error {
  code: string;
}

// ---------------------------------------------------------------- auth

export interface AuthUser {
  uid: string;
  email: string | null;
  emailVerified: boolean;
  displayName: string | null;
  phoneNumber: string | null;
}

export interface IdTokenResult {
  token: string;
  claims: Record<string, unknown>;
  /** ISO text of the expiry instant. */
  expirationTime: string;
}

export interface AuthService {
  /** Called with the restored user (or null) once known, then on every sign-in and sign-out. */
  onAuthStateChanged(next: (user: AuthUser | null) => void, error?: (err: Error) => void): Unsubscribe;
  currentUser(): AuthUser | null;
  /** E-mail is sent as given; callers trim and lower-case it. */
  signIn(email: string, password: string): Promise<AuthUser>;
  signOut(): Promise<void>;
  sendPasswordReset(email: string): Promise<void>;
  /** Null when nobody is signed in. */
  getIdToken(forceRefresh?: boolean): Promise<string | null>;
  getIdTokenResult(forceRefresh?: boolean): Promise<IdTokenResult | null>;
}

// ---------------------------------------------------------------- documents

/** A stored instant, as the cloud SDK's Timestamp shows it to callers. */
export interface Timestamp {
  readonly seconds: number;
  readonly nanoseconds: number;
  toDate(): Date;
  toMillis(): number;
}

export interface GeoPoint {
  readonly latitude: number;
  readonly longitude: number;
}

export interface DocumentReference {
  readonly id: string;
  readonly path: string;
}

export type DocumentData = Record<string, unknown>;

export interface DocumentSnapshot {
  readonly id: string;
  readonly path: string;
  readonly exists: boolean;
  /** A fresh copy on every call (both adapters), which the caller may keep or edit. */
  data(): DocumentData | undefined;
}

export type DocChangeType = 'added' | 'modified' | 'removed';

export interface DocChange {
  readonly type: DocChangeType;
  readonly doc: DocumentSnapshot;
  /** Index before the change (-1 for added). */
  readonly oldIndex: number;
  /** Index after the change (-1 for removed). */
  readonly newIndex: number;
}

export interface QuerySnapshot {
  readonly docs: DocumentSnapshot[];
  /** First snapshot of a listener: every document as "added". Later: only what changed. */
  readonly docChanges: DocChange[];
  readonly size: number;
  readonly empty: boolean;
}

export type WhereOp = '==' | '!=' | '<' | '<=' | '>' | '>=' | 'in' | 'array-contains';

export interface WhereClause {
  field: string;
  op: WhereOp;
  value: unknown;
}

export interface QuerySpec {
  /** Collection path, e.g. "users/{uid}/reservations". */
  collection: string;
  where?: WhereClause[];
  /** Single-field order; documents lacking the field are left out. */
  orderBy?: { field: string; direction?: 'asc' | 'desc' };
  limit?: number;
}

export interface SetOptions {
  merge?: boolean;
}

export interface WriteBatch {
  set(path: string, data: DocumentData, options?: SetOptions): WriteBatch;
  /** Field paths may be dotted ("address.city"). Fails at commit when the document is missing. */
  update(path: string, fields: DocumentData): WriteBatch;
  delete(path: string): WriteBatch;
  /** At most 500 writes; all or nothing. */
  commit(): Promise<void>;
}

export interface DocumentsService {
  get(path: string): Promise<DocumentSnapshot>;
  /** The copy held on this machine without asking the backend, or null when none is held. */
  getCached(path: string): Promise<DocumentSnapshot | null>;
  query(querySpec: QuerySpec): Promise<QuerySnapshot>;
  set(path: string, data: DocumentData, options?: SetOptions): Promise<void>;
  /** Stores under a generated 20-character id and returns that id. */
  add(collection: string, data: DocumentData): Promise<string>;
  update(path: string, fields: DocumentData): Promise<void>;
  delete(path: string): Promise<void>;
  batch(): WriteBatch;
  /** A fresh 20-character document id. */
  newId(): string;
  onDocument(path: string, next: (snap: DocumentSnapshot) => void, error?: (err: PlatformError) => void): Unsubscribe;
  onQuery(querySpec: QuerySpec, next: (snap: QuerySnapshot) => void, error?: (err: PlatformError) => void): Unsubscribe;
  /** Write-side values. */
  serverTimestamp(): unknown;
  deleteField(): unknown;
  timestampFromMillis(ms: number): Timestamp;
  geoPoint(latitude: number, longitude: number): GeoPoint;
  reference(path: string): DocumentReference;
}

// ---------------------------------------------------------------- files

export interface FileMetadata {
  /** Full object path. */
  path: string;
  name: string;
  size: number;
  contentType: string;
  customMetadata: Record<string, string>;
  /** ISO text. */
  updated: string;
}

export interface UploadOptions {
  contentType?: string;
  customMetadata?: Record<string, string>;
  onProgress?: (bytesTransferred: number, totalBytes: number) => void;
}

export interface UploadTask {
  readonly done: Promise<FileMetadata>;
  cancel(): void;
}

export interface FilesService {
  /** Resumable upload in chunks, reporting progress. */
  upload(path: string, data: Blob, options?: UploadOptions): UploadTask;
  /** Address that opens the object without credentials. */
  downloadUrl(path: string): Promise<string>;
  /** Accepts an object path or a download address produced by `downloadUrl`. */
  delete(pathOrUrl: string): Promise<void>;
  /** Every object under the folder, recursively. */
  list(folder: string): Promise<FileMetadata[]>;
}

// ---------------------------------------------------------------- http and host

export interface HttpService {
  /** The company API's transport: a plain request, no credentials added. */
  fetch(url: string | URL, init?: RequestInit): Promise<Response>;
}

/** The command bridge the desktop host injects into the page. */
export interface HostBridge {
  invoke(command: string, args?: object, onEvent?: (message: unknown) => void): Promise<unknown>;
}

export interface HostService {
  /** The host's bridge, or null in an ordinary browser. Read on every call: the host marks the page at document start. */
  bridge(): HostBridge | null;
}

export type * from './maps/types';
import type { MapsService } from './maps/types';
// ---------------------------------------------------------------- public licence records

/** One lookup in a public licence resource: the rows found, or the failed request's status. */
export interface LicenceLookup {
  ok: boolean;
  status: number;
  rows: DocumentData[];
}

export interface LicencesService {
  /** TLC driver licences with exactly this licence number. */
  driverLicences(licenseNumber: string): Promise<LicenceLookup>;
  /** TLC-licensed vehicles with exactly this DMV plate. */
  vehicles(plate: string): Promise<LicenceLookup>;
}

// ---------------------------------------------------------------- payments

export interface CardBillingDetails {
  name?: string;
  address?: { postal_code?: string; line1?: string };
}

/** A payment method the gateway made from a card field: never the number, only what may be shown. */
export interface CreatedPaymentMethod {
  id: string;
  brand: string;
  last4: string;
  expMonth: number | null;
  expYear: number | null;
}

export interface CardFieldOptions {
  theme: 'light' | 'dark';
  /** The field's error text as the card is typed ('' when none). */
  onChange(error: string): void;
}

export interface CardField {
  /** Asks the gateway for a payment method of type card; rejects with the gateway's message. */
  createPaymentMethod(billing: CardBillingDetails): Promise<CreatedPaymentMethod>;
  destroy(): void;
}

export interface PaymentsService {
  /** Loads the card library with a merchant's publishable key and mounts a card field into `element`. */
  mountCardField(publishableKey: string, element: HTMLElement, options: CardFieldOptions): Promise<CardField>;
}

export interface Platform {
  mode: 'local' | 'cloud';
  auth: AuthService;
  documents: DocumentsService;
  files: FilesService;
  http: HttpService;
  host: HostService;
  /** Places, geocoding, directions and the map style. */
  maps: MapsService;
  licences: LicencesService;
  payments: PaymentsService;
}
