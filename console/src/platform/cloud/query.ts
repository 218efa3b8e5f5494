/** QuerySpec as Firestore query constraints. Pure: the SDK calls happen in `toConstraints`. */
import { limit, orderBy, where, type QueryConstraint, type WhereFilterOp } from 'firebase/firestore';
import type { QuerySpec } from '../types';
import { platformError } from '../values';
import type { SdkValueMapper } from './values';

export type ConstraintSpec =
  | { kind: 'where'; field: string; op: WhereFilterOp; value: unknown }
  | { kind: 'orderBy'; field: string; direction: 'asc' | 'desc' }
  | { kind: 'limit'; count: number };

const supportedOps = new Set<string>(['==', '!=', '<', '<=', '>', '>=', 'in', 'array-contains']);

export function translateQuery(querySpec: QuerySpec, toSdk: SdkValueMapper): ConstraintSpec[] {
  const out: ConstraintSpec[] = [];
  for (const clause of querySpec.where ?? []) {
    if (!supportedOps.has(clause.op)) throw platformError('invalid-argument', `Unsupported query operator "${clause.op}".`);
    if (clause.op === 'in' && !Array.isArray(clause.value)) {
      throw platformError('invalid-argument', `The "in" filter on ${clause.field} needs a list of values.`);
    }
    out.push({ kind: 'where', field: clause.field, op: clause.op, value: toSdk(clause.value) });
  }
  if (querySpec.orderBy) out.push({ kind: 'orderBy', field: querySpec.orderBy.field, direction: querySpec.orderBy.direction ?? 'asc' });
  if (querySpec.limit !== undefined) {
    if (!Number.isInteger(querySpec.limit) || querySpec.limit < 1) throw platformError('invalid-argument', `Invalid query limit ${querySpec.limit}.`);
    out.push({ kind: 'limit', count: querySpec.limit });
  }
  return out;
}

export function toConstraints(specs: ConstraintSpec[]): QueryConstraint[] {
  return specs.map((c) => {
    switch (c.kind) {
      case 'where':
        return where(c.field, c.op, c.value);
      case 'orderBy':
        return orderBy(c.field, c.direction);
      case 'limit':
        return limit(c.count);
    }
  });
}
