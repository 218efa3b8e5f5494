/** Our neutral write-side values as the Firestore SDK expects them. */
import {
  GeoPoint as SdkGeoPoint,
  Timestamp as SdkTimestamp,
  deleteField,
  serverTimestamp,
} from 'firebase/firestore';
import { DeleteFieldSentinel, GeoPointValue, ReferenceValue, ServerTimestampSentinel, TimestampValue, isPlainObject } from '../values';

export type SdkValueMapper = (value: unknown) => unknown;

/** `referenceFor` turns a document path into the SDK's reference (it needs the Firestore instance). */
export function createSdkValueMapper(referenceFor: (path: string) => unknown): SdkValueMapper {
  const map = (value: unknown): unknown => {
    if (value === null || typeof value !== 'object') return value;
    if (Array.isArray(value)) return value.map(map);
    if (value instanceof TimestampValue) return new SdkTimestamp(value.seconds, value.nanoseconds);
    if (value instanceof GeoPointValue) return new SdkGeoPoint(value.latitude, value.longitude);
    if (value instanceof ReferenceValue) return referenceFor(value.path);
    if (value instanceof ServerTimestampSentinel) return serverTimestamp();
    if (value instanceof DeleteFieldSentinel) return deleteField();
    if (isPlainObject(value)) {
      const out: Record<string, unknown> = {};
      for (const [key, item] of Object.entries(value)) out[key] = map(item);
      return out;
    }
    // Dates and the SDK's own values pass as they are.
    return value;
  };
  return map;
}
