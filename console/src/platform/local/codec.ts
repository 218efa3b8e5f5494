/**
 * Document values on the local backend's wire: JSON, with the values JSON
 * cannot tell apart as one-key `$` objects.
 */
import type { DocumentData } from '../types';
import {
  DeleteFieldSentinel,
  GeoPointValue,
  ReferenceValue,
  ServerTimestampSentinel,
  TimestampValue,
  isPlainObject,
  platformError,
} from '../values';

export type WireValue = null | boolean | number | string | WireValue[] | { [key: string]: WireValue };
export type WireMap = { [key: string]: WireValue };

function looksLikeTimestamp(value: object): value is { seconds: number; nanoseconds: number } {
  const v = value as { seconds?: unknown; nanoseconds?: unknown; toMillis?: unknown };
  return typeof v.seconds === 'number' && typeof v.nanoseconds === 'number' && typeof v.toMillis === 'function';
}

export function encodeValue(value: unknown, where = 'value'): WireValue {
  if (value === null) return null;
  switch (typeof value) {
    case 'boolean':
    case 'string':
      return value;
    case 'number':
      if (!Number.isFinite(value)) throw platformError('invalid-argument', `Unsupported number ${value} in ${where}.`);
      return value;
    case 'object':
      break;
    default:
      throw platformError('invalid-argument', `Unsupported ${typeof value} value in ${where}.`);
  }
  if (Array.isArray(value)) return value.map((item, i) => (item === undefined ? null : encodeValue(item, `${where}[${i}]`)));
  if (value instanceof Date) {
    if (Number.isNaN(value.getTime())) throw platformError('invalid-argument', `Invalid date in ${where}.`);
    const t = TimestampValue.fromMillis(value.getTime());
    return { $timestamp: { seconds: t.seconds, nanos: t.nanoseconds } };
  }
  if (value instanceof GeoPointValue) return { $geo: { latitude: value.latitude, longitude: value.longitude } };
  if (value instanceof ReferenceValue) return { $ref: value.path };
  if (value instanceof ServerTimestampSentinel) return { $serverTimestamp: true };
  if (value instanceof DeleteFieldSentinel) return { $delete: true };
  if (isPlainObject(value)) {
    const map = encodeMap(value, where);
    const keys = Object.keys(map);
    return keys.length === 1 && keys[0].startsWith('$') ? { $map: map } : map;
  }
  if (looksLikeTimestamp(value)) return { $timestamp: { seconds: value.seconds, nanos: value.nanoseconds } };
  throw platformError('invalid-argument', `Unsupported object value in ${where}.`);
}

/** Fields whose value is undefined are left out, as the cloud adapter is configured to do. */
export function encodeMap(data: DocumentData, where = 'document'): WireMap {
  const out: WireMap = {};
  for (const [key, item] of Object.entries(data)) {
    if (item !== undefined) out[key] = encodeValue(item, where === 'document' ? key : `${where}.${key}`);
  }
  return out;
}

export function decodeValue(value: unknown): unknown {
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map(decodeValue);
  const record = value as Record<string, unknown>;
  // The one key of a typed value, without listing the keys of every map (results hold thousands).
  let only = '';
  let count = 0;
  for (const key in record) {
    if (++count > 1) break;
    only = key;
  }
  if (count === 1 && only.startsWith('$')) {
    const inner = record[only];
    switch (only) {
      case '$timestamp': {
        const t = inner as { seconds: number; nanos?: number };
        return new TimestampValue(t.seconds, t.nanos ?? 0);
      }
      case '$geo': {
        const g = inner as { latitude: number; longitude: number };
        return new GeoPointValue(g.latitude, g.longitude);
      }
      case '$ref':
        return new ReferenceValue(String(inner));
      case '$map':
        return decodeMap(inner as Record<string, unknown>);
    }
  }
  return decodeMap(record);
}

export function decodeMap(data: Record<string, unknown>): DocumentData {
  const out: DocumentData = {};
  // Parsed JSON: every enumerable key is the map's own.
  for (const key in data) out[key] = decodeValue(data[key]);
  return out;
}
