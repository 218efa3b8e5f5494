import { Timestamp as SdkTimestamp } from 'firebase/firestore';
import { describe, expect, it } from 'vitest';
import type { QuerySpec } from '../types';
import { documentValues } from '../values';
import { translateQuery, type ConstraintSpec } from './query';
import { createSdkValueMapper } from './values';

const toSdk = createSdkValueMapper((path) => `ref:${path}`);

describe('cloud query translation', () => {
  const cases: [string, QuerySpec, ConstraintSpec[]][] = [
    ['whole collection', { collection: 'users/U/clients' }, []],
    [
      'filters, then order, then limit',
      {
        collection: 'users/U/reservations',
        where: [
          { field: 'status', op: 'in', value: ['new', 'done'] },
          { field: 'day', op: '>=', value: 1700000000 },
        ],
        orderBy: { field: 'day', direction: 'desc' },
        limit: 25,
      },
      [
        { kind: 'where', field: 'status', op: 'in', value: ['new', 'done'] },
        { kind: 'where', field: 'day', op: '>=', value: 1700000000 },
        { kind: 'orderBy', field: 'day', direction: 'desc' },
        { kind: 'limit', count: 25 },
      ],
    ],
    ['ascending by default', { collection: 'c', orderBy: { field: 'order' } }, [{ kind: 'orderBy', field: 'order', direction: 'asc' }]],
    [
      'array-contains and a dotted field',
      { collection: 'c', where: [{ field: 'address.tags', op: 'array-contains', value: 'vip' }] },
      [{ kind: 'where', field: 'address.tags', op: 'array-contains', value: 'vip' }],
    ],
    [
      'references and timestamps become SDK values',
      {
        collection: 'c',
        where: [
          { field: 'client', op: '==', value: documentValues.reference('users/U/clients/C') },
          { field: 'at', op: '<', value: documentValues.timestampFromMillis(1500) },
        ],
      },
      [
        { kind: 'where', field: 'client', op: '==', value: 'ref:users/U/clients/C' },
        { kind: 'where', field: 'at', op: '<', value: new SdkTimestamp(1, 500_000_000) },
      ],
    ],
  ];

  it.each(cases)('%s', (_name, querySpec, expected) => {
    expect(translateQuery(querySpec, toSdk)).toEqual(expected);
  });

  it.each([
    ['an unknown operator', { collection: 'c', where: [{ field: 'a', op: 'like' as never, value: 1 }] }],
    ['"in" without a list', { collection: 'c', where: [{ field: 'a', op: 'in' as const, value: 'x' }] }],
    ['a zero limit', { collection: 'c', limit: 0 }],
  ])('refuses %s', (_name, querySpec) => {
    expect(() => translateQuery(querySpec, toSdk)).toThrow(expect.objectContaining({ code: 'invalid-argument' }));
  });
});
