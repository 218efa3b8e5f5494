import { describe, expect, it } from 'vitest';
import { isProxy, reactive } from 'vue';
import type { DocChange, DocumentSnapshot, QuerySnapshot } from '@/platform/types';
import { followQuery } from './live-list';

type Row = { id: string; n: number };
const snap = (id: string, n: number): DocumentSnapshot => ({ id, path: `c/${id}`, exists: true, data: () => ({ n }) });
const toRecord = (doc: DocumentSnapshot): Row => ({ id: doc.id, n: doc.data()!.n as number });

function delivery(result: Array<[string, number]>, changes: Array<[DocChange['type'], string, number, number, number]>): QuerySnapshot {
  const docs = result.map(([id, n]) => snap(id, n));
  return {
    docs,
    docChanges: changes.map(([type, id, n, oldIndex, newIndex]) => ({ type, doc: snap(id, n), oldIndex, newIndex })),
    size: docs.length,
    empty: docs.length === 0,
  };
}

const ten = Array.from({ length: 10 }, (_, i): [string, number] => [`d${i}`, i]);

describe('followQuery', () => {
  it.each([
    ['a first delivery takes the result', null, delivery([['a', 1]], [['added', 'a', 1, -1, 0]]), ['a:1']],
    [
      'a modification moves and replaces one record',
      ten.map(([id, n]) => ({ id, n })),
      delivery([['d3', 30], ...ten.filter(([id]) => id !== 'd3')], [['modified', 'd3', 30, 3, 0]]),
      ['d3:30', 'd0:0', 'd1:1', 'd2:2', 'd4:4', 'd5:5', 'd6:6', 'd7:7', 'd8:8', 'd9:9'],
    ],
    [
      'a removal then an addition, each at the index of its moment',
      ten.map(([id, n]) => ({ id, n })),
      delivery([...ten.slice(1, 5), ['new', 99], ...ten.slice(5)], [['removed', 'd0', 0, 0, -1], ['added', 'new', 99, -1, 4]]),
      ['d1:1', 'd2:2', 'd3:3', 'd4:4', 'new:99', 'd5:5', 'd6:6', 'd7:7', 'd8:8', 'd9:9'],
    ],
    [
      'changes that do not lead to the result give way to the result',
      ten.map(([id, n]) => ({ id, n })),
      delivery([['d9', 9], ...ten.slice(0, 9)], [['modified', 'd1', 1, 1, 1]]),
      ['d9:9', 'd0:0', 'd1:1', 'd2:2', 'd3:3', 'd4:4', 'd5:5', 'd6:6', 'd7:7', 'd8:8'],
    ],
  ])('%s', (_name, held, delivered, expected) => {
    const next = followQuery(held as Row[] | null, delivered as QuerySnapshot, toRecord);
    expect(next.map((row) => `${row.id}:${row.n}`)).toEqual(expected);
    expect(next).not.toBe(held);
  });

  it('keeps unchanged records as they were, and every record raw even inside a reactive store', () => {
    const held = followQuery(null, delivery(ten, []), toRecord);
    const next = followQuery(held, delivery([['d3', 30], ...ten.filter(([id]) => id !== 'd3')], [['modified', 'd3', 30, 3, 0]]), toRecord);
    expect(next[1]).toBe(held[0]);
    expect(next[9]).toBe(held[9]);
    const store = reactive({ list: next });
    expect(isProxy(store.list[0])).toBe(false);
    expect(isProxy(store.list[5])).toBe(false);
  });
});
