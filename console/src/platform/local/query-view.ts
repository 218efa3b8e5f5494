/**
 * The ordered result of one live query, kept from the backend's deltas, and the
 * snapshot the caller receives for each step.
 */
import type { DocChange, DocChangeType, QuerySnapshot } from '../types';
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
}

const sameData = (a: WireDocument, b: WireDocument) => JSON.stringify(a.data) === JSON.stringify(b.data);

export function createQueryView(): QueryView {
  const docs: WireDocument[] = [];
  let delivered = false;

  function indexOf(path: string): number {
    return docs.findIndex((d) => d.path === path);
  }

  function place(doc: WireDocument, at: number): number {
    const index = Math.max(0, Math.min(at, docs.length));
    docs.splice(index, 0, doc);
    return index;
  }

  /** Deltas as the backend computed them, re-indexed against what the caller holds. */
  function applyDeltas(changes: WireChange[]): DocChange[] {
    const out: DocChange[] = [];
    for (const change of changes) {
      const oldIndex = indexOf(change.doc.path);
      if (oldIndex >= 0) docs.splice(oldIndex, 1);
      if (change.type === 'removed') {
        if (oldIndex >= 0) out.push({ type: 'removed', doc: toSnapshot(change.doc), oldIndex, newIndex: -1 });
        continue;
      }
      const newIndex = place(change.doc, change.newIndex ?? docs.length);
      out.push({ type: oldIndex >= 0 ? 'modified' : 'added', doc: toSnapshot(change.doc), oldIndex, newIndex });
    }
    return out;
  }

  /** A complete result (first answer, or again after a reconnect) as the difference from what the caller holds. */
  function applyComplete(next: WireDocument[]): DocChange[] {
    const out: DocChange[] = [];
    const keep = new Set(next.map((d) => d.path));
    for (let i = 0; i < docs.length; ) {
      if (keep.has(docs[i].path)) i += 1;
      else out.push({ type: 'removed', doc: toSnapshot(docs.splice(i, 1)[0]), oldIndex: i, newIndex: -1 });
    }
    // Positions before i are final once i is reached, so each step moves at most one document.
    next.forEach((doc, i) => {
      const oldIndex = indexOf(doc.path);
      if (oldIndex < 0) {
        place(doc, i);
        out.push({ type: 'added', doc: toSnapshot(doc), oldIndex: -1, newIndex: i });
        return;
      }
      const changed = !sameData(docs[oldIndex], doc);
      docs.splice(oldIndex, 1);
      place(doc, i);
      if (changed || oldIndex !== i) out.push({ type: 'modified', doc: toSnapshot(doc), oldIndex, newIndex: i });
    });
    return out;
  }

  return {
    apply(initial, changes) {
      const docChanges = initial ? applyComplete(changes.map((c) => c.doc)) : applyDeltas(changes);
      if (delivered && docChanges.length === 0) return null;
      delivered = true;
      const snapshots = docs.map(toSnapshot);
      return { docs: snapshots, docChanges, size: snapshots.length, empty: snapshots.length === 0 };
    },
  };
}
