/**
 * The ordered result of one live query, kept from the backend's deltas, and the
 * snapshot the caller receives for each step. Every step costs time linear in the
 * size of the result (a reordering reconnect adds a logarithm): results of tens of
 * thousands of documents arrive in one message.
 */
import type { DocChange, DocChangeType, DocumentSnapshot, QuerySnapshot } from '../types';
import type { WireValue } from './codec';
import { toSnapshot, type WireDocument } from './wire';

export interface WireChange {
  type: DocChangeType;
  doc: WireDocument;
  oldIndex?: number;
  newIndex?: number;
}

export interface QueryView {
  /** Applies a snapshot message; returns what the caller should receive, or null when nothing changed. */
  apply(initial: boolean, changes: WireChange[]): QuerySnapshot | null;
  /** The held snapshot of a document of the result, if it is one. */
  lookup(path: string): DocumentSnapshot | undefined;
}

/** Equality of two wire values (maps compare by their keys, not their order). */
function sameValue(a: WireValue | undefined, b: WireValue | undefined): boolean {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!sameValue(a[i], b[i])) return false;
    return true;
  }
  const aKeys = Object.keys(a);
  if (aKeys.length !== Object.keys(b).length) return false;
  const bMap = b as Record<string, WireValue>;
  for (const key of aKeys) {
    if (!Object.prototype.hasOwnProperty.call(bMap, key) || !sameValue((a as Record<string, WireValue>)[key], bMap[key])) return false;
  }
  return true;
}

const sameDocument = (a: WireDocument, b: WireDocument) =>
  (a.exists !== false) === (b.exists !== false) && sameValue((a.data ?? null) as WireValue, (b.data ?? null) as WireValue);

/** Counts of marked positions below an index, for the documents a reconnect moves out of order. */
function createCounter(size: number) {
  const tree = new Int32Array(size + 1);
  return {
    mark(position: number): void {
      for (let i = position + 1; i <= size; i += i & -i) tree[i] += 1;
    },
    /** Marked positions in [0, position). */
    below(position: number): number {
      let sum = 0;
      for (let i = position; i > 0; i -= i & -i) sum += tree[i];
      return sum;
    },
  };
}

interface Entry {
  wire: WireDocument;
  snapshot: DocumentSnapshot;
}

const entryOf = (wire: WireDocument): Entry => ({ wire, snapshot: toSnapshot(wire) });

export function createQueryView(): QueryView {
  let entries: Entry[] = [];
  /**
   * Position of each path in `entries`: every held path is a key (a path that is not is not held),
   * its position exact below `validBelow` and to be recomputed from there on.
   */
  const positions = new Map<string, number>();
  let validBelow = 0;
  let delivered = false;

  function reindexFrom(start: number): void {
    for (let i = start; i < entries.length; i += 1) positions.set(entries[i].wire.path, i);
    validBelow = entries.length;
  }

  /** Where a path is held, -1 when it is not; `hint` is the backend's index, checked before it is used. */
  function indexOf(path: string, hint?: number): number {
    const known = positions.get(path);
    if (known === undefined) return -1;
    if (known < validBelow) return known;
    // A batch of changes near the top leaves later positions stale; the backend's index, once
    // checked, spares recomputing them for every change.
    if (hint !== undefined && hint >= 0 && entries[hint]?.wire.path === path) return hint;
    reindexFrom(validBelow);
    return positions.get(path) ?? -1;
  }

  function removeAt(index: number): Entry {
    const [entry] = entries.splice(index, 1);
    positions.delete(entry.wire.path);
    validBelow = Math.min(validBelow, index);
    return entry;
  }

  function insertAt(entry: Entry, at: number): number {
    const index = Math.max(0, Math.min(at, entries.length));
    entries.splice(index, 0, entry);
    positions.set(entry.wire.path, index);
    // The inserted entry's own position is exact; the ones after it moved.
    if (index < validBelow) validBelow = index;
    if (validBelow === index && index === entries.length - 1) validBelow = entries.length;
    return index;
  }

  /** Deltas as the backend computed them, re-indexed against what the caller holds. */
  function applyDeltas(changes: WireChange[]): DocChange[] {
    const out: DocChange[] = [];
    for (const change of changes) {
      const oldIndex = indexOf(change.doc.path, change.oldIndex);
      if (change.type === 'modified' && oldIndex >= 0 && change.newIndex === oldIndex) {
        // Changed in place (marking notifications read): nothing moves.
        const entry = entryOf(change.doc);
        entries[oldIndex] = entry;
        out.push({ type: 'modified', doc: entry.snapshot, oldIndex, newIndex: oldIndex });
        continue;
      }
      if (oldIndex >= 0) removeAt(oldIndex);
      if (change.type === 'removed') {
        if (oldIndex >= 0) out.push({ type: 'removed', doc: toSnapshot(change.doc), oldIndex, newIndex: -1 });
        continue;
      }
      const entry = entryOf(change.doc);
      const newIndex = insertAt(entry, change.newIndex ?? entries.length);
      out.push({ type: oldIndex >= 0 ? 'modified' : 'added', doc: entry.snapshot, oldIndex, newIndex });
    }
    return out;
  }

  function replaceAll(next: Entry[]): void {
    entries = next;
    positions.clear();
    reindexFrom(0);
  }

  /**
   * A complete result (first answer, or again after a reconnect) as the difference from what
   * the caller holds: removals first (old order), then each document of the new result in
   * order, added or moved to its final place; replaying these changes on the old list gives
   * the new one. Unchanged documents keep their snapshot.
   */
  function applyComplete(next: WireDocument[]): DocChange[] {
    if (entries.length === 0) {
      replaceAll(next.map(entryOf));
      return entries.map((entry, i) => ({ type: 'added', doc: entry.snapshot, oldIndex: -1, newIndex: i }));
    }
    if (validBelow < entries.length) reindexFrom(validBelow);
    const out: DocChange[] = [];
    const held = entries.length;
    /** Old position of each document of the new result, -1 for a new one. */
    const from = new Int32Array(next.length);
    const stays = new Uint8Array(held);
    next.forEach((doc, i) => {
      const at = positions.get(doc.path);
      from[i] = at ?? -1;
      if (at !== undefined) stays[at] = 1;
    });

    // Removals, each at its index in the list as it stands when it is applied; the kept
    // documents are numbered in their old order.
    const keptIndex = new Int32Array(held);
    const kept: Entry[] = [];
    for (let i = 0; i < held; i += 1) {
      const entry = entries[i];
      if (stays[i]) {
        keptIndex[i] = kept.length;
        kept.push(entry);
      } else {
        out.push({ type: 'removed', doc: entry.snapshot, oldIndex: kept.length, newIndex: -1 });
      }
    }

    // While the new result is walked, the list is its first i documents followed by the kept
    // documents not placed yet, in their old order. `lowest` is the first of those; kept
    // documents placed ahead of it (moved up) are counted so that their absence shifts the rest.
    const placed = new Uint8Array(kept.length);
    const movedUp = createCounter(kept.length);
    let lowest = 0;
    let reordered = out.length > 0;
    const result: Entry[] = new Array(next.length);
    next.forEach((doc, i) => {
      if (from[i] < 0) {
        const entry = entryOf(doc);
        result[i] = entry;
        out.push({ type: 'added', doc: entry.snapshot, oldIndex: -1, newIndex: i });
        reordered = true;
        return;
      }
      const at = keptIndex[from[i]];
      const heldEntry = kept[at];
      let oldIndex = i;
      placed[at] = 1;
      if (at === lowest) {
        while (lowest < kept.length && placed[lowest]) lowest += 1;
      } else {
        oldIndex = i + (at - lowest) - (movedUp.below(at) - movedUp.below(lowest));
        movedUp.mark(at);
        reordered = true;
      }
      const changed = !sameDocument(heldEntry.wire, doc);
      const entry = changed ? entryOf(doc) : heldEntry;
      result[i] = entry;
      if (changed || oldIndex !== i) out.push({ type: 'modified', doc: entry.snapshot, oldIndex, newIndex: i });
    });
    if (reordered) {
      replaceAll(result);
    } else {
      // Same documents in the same order: every position stays.
      entries = result;
    }
    return out;
  }

  return {
    lookup(path) {
      const index = indexOf(path);
      return index >= 0 ? entries[index].snapshot : undefined;
    },
    apply(initial, changes) {
      const docChanges = initial ? applyComplete(changes.map((c) => c.doc)) : applyDeltas(changes);
      if (delivered && docChanges.length === 0) return null;
      delivered = true;
      const docs = entries.map((entry) => entry.snapshot);
      return { docs, docChanges, size: docs.length, empty: docs.length === 0 };
    },
  };
}
