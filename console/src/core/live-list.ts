/**
 * A store's list of records kept in step with a live query. Records are raw
 * (`markRaw`): Vue never wraps them, so a list of thousands costs nothing per
 * reader; the list itself is a new array on every delivery, so a shallow store
 * that holds it notices the change. A delivery of a few changes costs a copy of
 * the list and the decoding of the changed documents only.
 */
import { markRaw } from 'vue';
import type { DocumentSnapshot, QuerySnapshot } from '@/platform/types';

/** Replays a delivery's changes onto the list the store held (null before the first delivery). */
export function followQuery<T extends { id: string }>(
  held: readonly T[] | null,
  snapshot: QuerySnapshot,
  toRecord: (doc: DocumentSnapshot) => T,
): T[] {
  const rebuild = () => snapshot.docs.map((doc) => markRaw(toRecord(doc)));
  // Many changes at once (a first answer among them): decoding everything is as cheap as replaying.
  if (held === null || snapshot.docChanges.length * 4 > snapshot.size) return rebuild();
  const list = held.slice();
  for (const change of snapshot.docChanges) {
    if (change.type !== 'added') list.splice(change.oldIndex, 1);
    if (change.type !== 'removed') list.splice(change.newIndex, 0, markRaw(toRecord(change.doc)));
  }
  // The platform promises that the replay gives the new result; should it not, trust the result.
  if (list.length !== snapshot.size || list.some((record, i) => record.id !== snapshot.docs[i]!.id)) return rebuild();
  return list;
}
