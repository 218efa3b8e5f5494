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

// Differential: whatever the backend sends, replaying the changes the caller receives onto the
// list it held gives exactly the list it receives next.
// Large cases allow for a loaded machine; their speed is the bench's business.
describe('live query view, replayed', { timeout: 30_000 }, () => {
  /** Small deterministic generator, so that a failure repeats. */
  function random(seed: number) {
    let state = seed >>> 0;
    const next = () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let t = state;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    return { next, below: (n: number) => Math.floor(next() * n) };
  }

  // Lists as text: a deep comparison of 20 000 records costs more than the view under test.
  type Held = { id: string; n: unknown }[];
  const heldOf = (snap: QuerySnapshot): Held => snap.docs.map((d) => ({ id: d.id, n: d.data()?.n }));
  const text = (list: Held) => list.map((e) => `${e.id}:${String(e.n)}`).join(' ');

  function replay(held: Held, snap: QuerySnapshot): Held {
    const list = [...held];
    for (const change of snap.docChanges) {
      const entry = { id: change.doc.id, n: change.doc.data()?.n };
      if (change.type !== 'added') {
        if (list[change.oldIndex]?.id !== entry.id) throw new Error(`${change.type} ${entry.id}: not at ${change.oldIndex}`);
        list.splice(change.oldIndex, 1);
      }
      if (change.type !== 'removed') list.splice(change.newIndex, 0, entry);
    }
    return list;
  }

  /** The backend's side: a list changed one step at a time, each step indexed as the list then stands. */
  function randomDeltas(rng: ReturnType<typeof random>, list: WireDocument[], steps: number, fresh: () => string): WireChange[] {
    const changes: WireChange[] = [];
    for (let step = 0; step < steps; step += 1) {
      const kind = list.length === 0 ? 0 : rng.below(4);
      if (kind === 0) {
        const newIndex = rng.below(list.length + 1);
        const d = doc(fresh(), rng.below(1000));
        list.splice(newIndex, 0, d);
        changes.push(added(d, newIndex));
      } else if (kind === 1) {
        const oldIndex = rng.below(list.length);
        const [d] = list.splice(oldIndex, 1);
        changes.push({ type: 'removed', doc: d, oldIndex, newIndex: -1 });
      } else if (kind === 2) {
        // Edited in place, as marking notifications read does.
        const at = rng.below(list.length);
        list[at] = doc(list[at].id, rng.below(1000));
        changes.push({ type: 'modified', doc: list[at], oldIndex: at, newIndex: at });
      } else {
        const oldIndex = rng.below(list.length);
        const [was] = list.splice(oldIndex, 1);
        const d = doc(was.id, rng.below(1000));
        const newIndex = rng.below(list.length + 1);
        list.splice(newIndex, 0, d);
        changes.push({ type: 'modified', doc: d, oldIndex, newIndex });
      }
    }
    return changes;
  }

  /** A reconnect's complete answer: some documents gone, some new, some edited, some moved. */
  function randomComplete(rng: ReturnType<typeof random>, list: WireDocument[], fresh: () => string): WireDocument[] {
    const next = list.filter(() => rng.next() > 0.1).map((d) => (rng.next() < 0.1 ? doc(d.id, rng.below(1000)) : d));
    for (let i = rng.below(Math.max(2, list.length / 10)); i > 0; i -= 1) next.splice(rng.below(next.length + 1), 0, doc(fresh(), rng.below(1000)));
    for (let i = rng.below(Math.max(2, list.length / 20)); i > 0; i -= 1) {
      const [moved] = next.splice(rng.below(next.length), 1);
      if (moved) next.splice(rng.below(next.length + 1), 0, moved);
    }
    return next;
  }

  it.each([
    ['a few documents', 1, 8, 200],
    ['a hundred documents', 2, 100, 60],
    ['20 000 documents', 3, 20_000, 4],
  ])('%s: deltas and reconnects replay onto the held list', (_name, seed, size, rounds) => {
    const rng = random(seed);
    let counter = 0;
    const fresh = () => `d${(counter += 1)}`;
    let list: WireDocument[] = Array.from({ length: size }, () => doc(fresh(), rng.below(1000)));
    const view = createQueryView();
    const first = view.apply(true, complete(...list))!;
    expect(first.docChanges.every((c, i) => c.type === 'added' && c.newIndex === i)).toBe(true);
    let held = heldOf(first);

    for (let round = 0; round < rounds; round += 1) {
      const reconnect = round % 3 === 2;
      let snap: QuerySnapshot | null;
      if (reconnect) {
        list = randomComplete(rng, list, fresh);
        snap = view.apply(true, complete(...list));
      } else {
        list = [...list];
        const deltas = randomDeltas(rng, list, 1 + rng.below(size > 1000 ? 400 : 6), fresh);
        // The view reads the backend's old indexes as hints only: a wrong one must change nothing.
        for (const change of deltas) if (change.oldIndex! >= 0 && rng.next() < 0.1) change.oldIndex! += 1;
        snap = view.apply(false, deltas);
      }
      const expected = list.map((d) => ({ id: d.id, n: d.data?.n }));
      if (snap === null) {
        expect(text(held)).toBe(text(expected));
        continue;
      }
      expect(text(heldOf(snap))).toBe(text(expected));
      expect(text(replay(held, snap))).toBe(text(expected));
      held = expected;
    }
  });

  it('reports an unchanged reconnect of 20 000 documents as nothing, and one edit as one change', () => {
    const list = Array.from({ length: 20_000 }, (_, i) => doc(`d${i}`, i));
    const view = createQueryView();
    view.apply(true, complete(...list));
    expect(view.apply(true, complete(...list.map((d) => ({ ...d, data: { ...d.data } }))))).toBeNull();
    const edited = [...list];
    edited[12_345] = doc('d12345', -1);
    expect(changes(view.apply(true, complete(...edited)))).toEqual(['modified d12345 12345>12345']);
  });
});
