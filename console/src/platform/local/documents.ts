/** Documents on the local backend: REST reads and commits, live listeners over the shared socket. */
import type { DocumentData, DocumentSnapshot, DocumentsService, QuerySnapshot, SetOptions, WriteBatch } from '../types';
import { documentValues, platformError } from '../values';
import { encodeMap } from './codec';
import type { LocalHttp, TokenSource } from './http';
import type { ListenHub } from './listen';
import { createQueryView, type QueryView, type WireChange } from './query-view';
import { encodePath, toSnapshot, wireQuery, type WireDocument } from './wire';

type Write =
  | { op: 'set'; path: string; data: ReturnType<typeof encodeMap>; merge: boolean }
  | { op: 'update'; path: string; fields: ReturnType<typeof encodeMap> }
  | { op: 'delete'; path: string };

export const maxBatchWrites = 500;

function querySnapshot(docs: WireDocument[]): QuerySnapshot {
  const snapshots = docs.map(toSnapshot);
  return {
    docs: snapshots,
    docChanges: snapshots.map((doc, i) => ({ type: 'added', doc, oldIndex: -1, newIndex: i })),
    size: snapshots.length,
    empty: snapshots.length === 0,
  };
}

export function createLocalDocuments(http: LocalHttp, token: TokenSource, hub: ListenHub): DocumentsService {
  // What the live listeners hold: the only copies on this machine (there is no persistent cache).
  const heldDocuments = new Map<string, Set<{ snapshot: DocumentSnapshot | null }>>();
  const heldViews = new Set<QueryView>();

  async function commit(writes: Write[]): Promise<void> {
    if (writes.length > maxBatchWrites) {
      throw platformError('invalid-argument', `A batch holds at most ${maxBatchWrites} writes; this one has ${writes.length}.`);
    }
    if (writes.length === 0) return;
    await http.json('POST', '/db/v1/commit', { body: { writes }, token });
  }

  const setWrite = (path: string, data: DocumentData, options?: SetOptions): Write => ({
    op: 'set',
    path,
    data: encodeMap(data),
    merge: options?.merge === true,
  });
  const updateWrite = (path: string, fields: DocumentData): Write => ({ op: 'update', path, fields: encodeMap(fields) });

  return {
    ...documentValues,

    async get(path) {
      const doc = await http.json<WireDocument>('GET', `/db/v1/documents/${encodePath(path)}`, { token });
      return toSnapshot(doc);
    },

    async getCached(path) {
      for (const holder of heldDocuments.get(path) ?? []) if (holder.snapshot) return holder.snapshot;
      for (const view of heldViews) {
        const held = view.lookup(path);
        if (held) return held;
      }
      return null;
    },

    async query(querySpec) {
      const answer = await http.json<{ docs: WireDocument[] }>('POST', '/db/v1/query', { body: wireQuery(querySpec), token });
      return querySnapshot(answer.docs);
    },

    set: (path, data, options) => commit([setWrite(path, data, options)]),

    async add(collection, data) {
      const id = documentValues.newId();
      await commit([setWrite(`${collection}/${id}`, data)]);
      return id;
    },

    update: (path, fields) => commit([updateWrite(path, fields)]),

    delete: (path) => commit([{ op: 'delete', path }]),

    batch() {
      const writes: Write[] = [];
      const batch: WriteBatch = {
        set(path, data, options) {
          writes.push(setWrite(path, data, options));
          return batch;
        },
        update(path, fields) {
          writes.push(updateWrite(path, fields));
          return batch;
        },
        delete(path) {
          writes.push({ op: 'delete', path });
          return batch;
        },
        commit: () => commit(writes),
      };
      return batch;
    },

    onDocument(path, next, error) {
      let held: string | undefined;
      const holder = { snapshot: null as DocumentSnapshot | null };
      const holders = heldDocuments.get(path) ?? new Set();
      holders.add(holder);
      heldDocuments.set(path, holders);
      const stop = hub.listen({
        request: { document: path },
        onSnapshot(message) {
          const doc = message.document as WireDocument;
          // After a reconnect the same state arrives again; the caller already has it.
          const state = JSON.stringify([doc.exists, doc.data]);
          if (state === held) return;
          held = state;
          const snapshot = toSnapshot(doc);
          holder.snapshot = snapshot.exists ? snapshot : null;
          next(snapshot as DocumentSnapshot);
        },
        onError: (err) => error?.(err),
      });
      return () => {
        holders.delete(holder);
        if (holders.size === 0) heldDocuments.delete(path);
        stop();
      };
    },

    onQuery(querySpec, next, error) {
      const view = createQueryView();
      heldViews.add(view);
      const stop = hub.listen({
        request: { query: wireQuery(querySpec) },
        onSnapshot(message) {
          const snapshot = view.apply(message.initial === true, (message.changes ?? []) as WireChange[]);
          if (snapshot) next(snapshot);
        },
        onError: (err) => error?.(err),
      });
      return () => {
        heldViews.delete(view);
        stop();
      };
    },
  };
}
