/**
 * Backend-neutral document values. Callers build write-side values with these
 * (through `platform.documents`), and the local adapter also hands them back on
 * reads; each adapter translates them into its own wire or SDK form.
 */
import type { DocumentReference, GeoPoint, PlatformError, Timestamp } from './types';

export function platformError(code: string, message: string): PlatformError {
  // Namespaced codes (auth/…, storage/…) carry the code in the message, as the
  // cloud SDK does; screens match friendly texts on the message.
  const text = code.includes('/') && !message.includes(code) ? `${message} (${code}).` : message;
  return Object.assign(new Error(text), { code, name: 'PlatformError' });
}

export function isPlatformError(value: unknown): value is PlatformError {
  return value instanceof Error && typeof (value as { code?: unknown }).code === 'string';
}

export class TimestampValue implements Timestamp {
  constructor(readonly seconds: number, readonly nanoseconds: number) {
    if (!Number.isInteger(seconds) || !Number.isInteger(nanoseconds) || nanoseconds < 0 || nanoseconds > 999_999_999) {
      throw platformError('invalid-argument', `Invalid timestamp (${seconds}, ${nanoseconds}).`);
    }
  }
  static fromMillis(ms: number): TimestampValue {
    const seconds = Math.floor(ms / 1000);
    return new TimestampValue(seconds, Math.floor((ms - seconds * 1000) * 1e6));
  }
  toMillis(): number {
    return this.seconds * 1000 + this.nanoseconds / 1e6;
  }
  toDate(): Date {
    return new Date(this.toMillis());
  }
  isEqual(other: Timestamp): boolean {
    return other.seconds === this.seconds && other.nanoseconds === this.nanoseconds;
  }
  toJSON(): { seconds: number; nanoseconds: number } {
    return { seconds: this.seconds, nanoseconds: this.nanoseconds };
  }
}

export class GeoPointValue implements GeoPoint {
  constructor(readonly latitude: number, readonly longitude: number) {
    if (!(Math.abs(latitude) <= 90) || !(Math.abs(longitude) <= 180)) {
      throw platformError('invalid-argument', `Invalid geo point (${latitude}, ${longitude}).`);
    }
  }
  isEqual(other: GeoPoint): boolean {
    return other.latitude === this.latitude && other.longitude === this.longitude;
  }
}

export class ReferenceValue implements DocumentReference {
  readonly id: string;
  constructor(readonly path: string) {
    this.id = path.slice(path.lastIndexOf('/') + 1);
  }
}

/** Write-only markers. */
export class ServerTimestampSentinel {}
export class DeleteFieldSentinel {}

const serverTimestampMarker = Object.freeze(new ServerTimestampSentinel());
const deleteFieldMarker = Object.freeze(new DeleteFieldSentinel());

const idAlphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';

/** 20 characters from a 62-letter alphabet, unbiased, from the platform's CSPRNG. */
export function newDocumentId(): string {
  let id = '';
  while (id.length < 20) {
    const bytes = crypto.getRandomValues(new Uint8Array(40));
    for (const byte of bytes) {
      // 248 = 4 × 62: dropping the rest keeps every letter equally likely.
      if (byte < 248 && id.length < 20) id += idAlphabet[byte % 62];
    }
  }
  return id;
}

/** The value helpers shared by both adapters' document services. */
export const documentValues = {
  serverTimestamp: (): unknown => serverTimestampMarker,
  deleteField: (): unknown => deleteFieldMarker,
  timestampFromMillis: (ms: number): Timestamp => TimestampValue.fromMillis(ms),
  geoPoint: (latitude: number, longitude: number): GeoPoint => new GeoPointValue(latitude, longitude),
  reference: (path: string): DocumentReference => new ReferenceValue(path),
  newId: newDocumentId,
};

/** A plain record (object literal or JSON), as opposed to a class instance. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object') return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}
