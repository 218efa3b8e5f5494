/** Shapes exchanged with the local backend's document routes and listen socket. */
import type { DocumentSnapshot, QuerySpec } from '../types';
import { decodeMap, encodeValue, type WireMap, type WireValue } from './codec';

export interface WireDocument {
  id: string;
  path: string;
  exists: boolean;
  data?: WireMap | null;
}

export interface WireQuery {
  collection: string;
  where: { field: string; op: string; value: WireValue }[];
  orderBy?: { field: string; direction: 'asc' | 'desc' };
  limit?: number;
}

export function wireQuery(querySpec: QuerySpec): WireQuery {
  const query: WireQuery = {
    collection: querySpec.collection,
    where: (querySpec.where ?? []).map((w) => ({ field: w.field, op: w.op, value: encodeValue(w.value, `where ${w.field}`) })),
  };
  if (querySpec.orderBy) query.orderBy = { field: querySpec.orderBy.field, direction: querySpec.orderBy.direction ?? 'asc' };
  if (querySpec.limit !== undefined) query.limit = querySpec.limit;
  return query;
}

export function toSnapshot(doc: WireDocument): DocumentSnapshot {
  const exists = doc.exists !== false && doc.data != null;
  return {
    id: doc.id,
    path: doc.path,
    exists,
    // A fresh copy per call, so callers may edit what they read.
    data: () => (exists ? decodeMap(doc.data as WireMap) : undefined),
  };
}

/** Path as a URL path: each segment percent-encoded, slashes kept. */
export function encodePath(path: string): string {
  return path.split('/').map(encodeURIComponent).join('/');
}
