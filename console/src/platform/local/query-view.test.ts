import { describe, expect, it } from 'vitest';
import type { QuerySnapshot } from '../types';
import { createQueryView, type WireChange } from './query-view';
import type { WireDocument } from './wire';

const doc = (id: string, n: number): WireDocument => ({ id, path: `c/${id}`, exists: true, data: { n } });
const added = (d: WireDocument, newIndex: number): WireChange => ({ type: 'added', doc: d, oldIndex: -1, newIndex });
const complete = (...docs: WireDocument[]) => docs.map((d, i) => added(d, i));

const ids = (snap: QuerySnapshot | null) => snap?.docs.map((d) => d.id);
const changes = (snap: QuerySnapshot | null) =>
  snap?.docChanges.map((c) => `${c.type} ${c.doc.id} ${c.oldIndex}>${c.newIndex}`);

describe('live query view', () => {
  it('delivers the first answer even when empty, then only real changes', () => {
    const view = createQueryView();
    const first = view.apply(true, []);
    expect(first).toMatchObject({ docs: [], docChanges: [], empty: true });
    expect(view.apply(false, [])).toBeNull();
  });

  it('keeps the order from deltas', () => {
    const view = createQueryView();
    view.apply(true, complete(doc('a', 1), doc('b', 2)));
    const snap = view.apply(false, [
      added(doc('c', 0), 0),
      { type: 'modified', doc: doc('a', 3), oldIndex: 1, newIndex: 2 },
      { type: 'removed', doc: doc('b', 2), oldIndex: 1, newIndex: -1 },
    ]);
    expect(ids(snap)).toEqual(['c', 'a']);
    expect(changes(snap)).toEqual(['added c -1>0', 'modified a 1>2', 'removed b 1>-1']);
    expect(snap?.docs[1].data()).toEqual({ n: 3 });
  });

  // A complete answer after a reconnect, against what the caller already holds.
  const afterReconnect: [string, WireDocument[], WireDocument[], string[] | undefined][] = [
    ['nothing changed: no snapshot', [doc('a', 1), doc('b', 2)], [doc('a', 1), doc('b', 2)], undefined],
    ['one new document', [doc('a', 1)], [doc('a', 1), doc('b', 2)], ['added b -1>1']],
    ['one removed, one edited', [doc('a', 1), doc('b', 2)], [doc('b', 5)], ['removed a 0>-1', 'modified b 0>0']],
    ['reordered', [doc('a', 1), doc('b', 2), doc('c', 3)], [doc('c', 0), doc('a', 1), doc('b', 2)], ['modified c 2>0']],
  ];

  it.each(afterReconnect)('%s', (_name, held, fresh, expected) => {
    const view = createQueryView();
    view.apply(true, complete(...held));
    const snap = view.apply(true, complete(...fresh));
    expect(changes(snap)).toEqual(expected);
    if (snap) expect(ids(snap)).toEqual(fresh.map((d) => d.id));
  });
});
