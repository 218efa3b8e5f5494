// @vitest-environment node
// The local adapter against a real backend: no mocks between them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WebSocket } from 'ws';
import type { DocumentSnapshot, Platform, QuerySnapshot, Timestamp } from '../types';
import type { KeyValueStore } from './auth';
import { sessionStorageKey } from './auth';
import { createLocalPlatform } from './index';
import type { WebSocketLike } from './listen';
import { backendAvailable, backendBinary, demo, startTestBackend, type TestBackend } from './test-backend';

function memoryStore(entries: Record<string, string> = {}): KeyValueStore & { entries: Record<string, string> } {
  return {
    entries,
    getItem: (key) => entries[key] ?? null,
    setItem: (key, value) => void (entries[key] = value),
    removeItem: (key) => void delete entries[key],
  };
}

function clientOf(backend: TestBackend, storage: KeyValueStore = memoryStore(), fetchImpl?: typeof fetch): Platform {
  return createLocalPlatform({
    baseUrl: backend.url,
    storage,
    fetch: fetchImpl,
    webSocket: (url) => new WebSocket(url) as unknown as WebSocketLike,
    uploadChunkBytes: 64 * 1024,
  });
}

/** Collects what a listener delivers and lets the test wait for a condition on it. */
function collector<T>() {
  const seen: T[] = [];
  const errors: Error[] = [];
  let wake: (() => void) | null = null;
  return {
    seen,
    errors,
    push(value: T) {
      seen.push(value);
      wake?.();
    },
    fail(err: Error) {
      errors.push(err);
      wake?.();
    },
    async until(predicate: (all: T[]) => boolean, what: string): Promise<T> {
      const deadline = Date.now() + 10_000;
      while (!predicate(seen)) {
        if (errors.length) throw errors[0];
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise<void>((resolve) => {
          wake = resolve;
          setTimeout(resolve, 250);
        });
      }
      return seen[seen.length - 1];
    },
  };
}

const changeList = (snaps: QuerySnapshot[]) => snaps.flatMap((s) => s.docChanges.map((c) => `${c.type} ${c.doc.id}`));

if (!backendAvailable) console.warn(`local platform tests skipped: no backend at ${backendBinary}`);

// A real process on a shared machine: allow more than the default per test.
describe.skipIf(!backendAvailable)('local platform against tessaro-backend', { timeout: 20_000 }, () => {
  let backend: TestBackend;
  let p: Platform;
  let uid: string;

  beforeAll(async () => {
    backend = await startTestBackend();
    p = clientOf(backend);
    uid = (await p.auth.signIn(demo.admin, demo.password)).uid;
  }, 30_000);

  afterAll(async () => {
    await p?.auth.signOut();
    await backend?.dispose();
  });

  describe('auth', () => {
    it('refuses a wrong password with the backend code in the message', async () => {
      const attempt = clientOf(backend).auth.signIn(demo.admin, 'not-the-password');
      await expect(attempt).rejects.toMatchObject({ code: 'auth/invalid-credential', message: expect.stringContaining('auth/invalid-credential') });
    });

    it.each([
      [demo.admin, 'company-admin', true],
      [demo.driver, 'driver', true],
      [demo.unverified, 'company-admin', false],
    ])('signs in %s and reads the role claims from the token', async (email, role, verified) => {
      const client = clientOf(backend);
      const states: (string | null)[] = [];
      const stop = client.auth.onAuthStateChanged((user) => states.push(user?.email ?? null));
      const user = await client.auth.signIn(email, demo.password);
      expect(user).toMatchObject({ email, emailVerified: verified });
      const result = await client.auth.getIdTokenResult(true);
      expect(result?.claims).toMatchObject({ activeRole: role, user_id: user.uid, email, email_verified: verified });
      expect(Date.parse(result!.expirationTime)).toBeGreaterThan(Date.now());
      await client.auth.signOut();
      expect(client.auth.currentUser()).toBeNull();
      expect(await client.auth.getIdToken()).toBeNull();
      stop();
      expect(states).toEqual([null, email, null]);
    });

    it('restores a stored session after a restart, and sign-out revokes its refresh token', async () => {
      const store = memoryStore();
      await clientOf(backend, store).auth.signIn(demo.admin, demo.password);
      const saved = { ...store.entries };
      expect(Object.keys(saved)).toEqual([sessionStorageKey]);

      const restored = clientOf(backend, memoryStore({ ...saved }));
      expect(restored.auth.currentUser()?.email).toBe(demo.admin);
      expect((await restored.auth.getIdTokenResult())?.claims.activeRole).toBe('company-admin');
      await restored.auth.signOut();

      const stale = clientOf(backend, memoryStore({ ...saved }));
      await expect(stale.auth.getIdToken()).rejects.toMatchObject({ code: 'auth/user-token-expired' });
      expect(stale.auth.currentUser()).toBeNull();
    });
  });

  // Scratch documents go to collections the console writes whole: the backend refuses client writes
  // to the rest of the tenant's tree (docs/local-backend.md, "Access rules").
  describe('documents', () => {
    const col = () => `users/${uid}/reports`;

    it('stores typed values and reads them back', async () => {
      const d = p.documents;
      await d.set(`${col()}/typed`, {
        name: 'Typed',
        at: d.timestampFromMillis(1_700_000_000_123),
        when: new Date(Date.UTC(2024, 5, 1)),
        place: d.geoPoint(40.7, -73.9),
        client: d.reference(`users/${uid}/clients/C1`),
        nested: { $odd: 1 },
        stamped: d.serverTimestamp(),
        keep: { a: 1, b: 2 },
      });
      await d.update(`${col()}/typed`, { 'keep.a': d.deleteField(), 'keep.c': 3 });
      const snap = await d.get(`${col()}/typed`);
      const data = snap.data()!;
      expect(snap).toMatchObject({ id: 'typed', path: `${col()}/typed`, exists: true });
      expect((data.at as Timestamp).toMillis()).toBe(1_700_000_000_123);
      expect((data.when as Timestamp).toDate().toISOString()).toBe('2024-06-01T00:00:00.000Z');
      expect(data.place).toMatchObject({ latitude: 40.7, longitude: -73.9 });
      expect(data.client).toMatchObject({ id: 'C1', path: `users/${uid}/clients/C1` });
      expect(data.nested).toEqual({ $odd: 1 });
      expect(Math.abs((data.stamped as Timestamp).toMillis() - Date.now())).toBeLessThan(60_000);
      expect(data.keep).toEqual({ b: 2, c: 3 });
    });

    it('answers a missing document, a foreign path and an update of nothing', async () => {
      expect((await p.documents.get(`${col()}/missing`)).exists).toBe(false);
      await expect(p.documents.get('users/someone-else/private/x')).rejects.toMatchObject({ code: 'permission-denied' });
      await expect(p.documents.set(`users/${uid}/reservations/r1`, { total: 0 })).rejects.toMatchObject({ code: 'permission-denied' });
      await expect(p.documents.update(`${col()}/missing`, { a: 1 })).rejects.toMatchObject({ code: 'not-found' });
    });

    it('queries with filters, order and limit', async () => {
      const c = `users/${uid}/taxes`;
      const ids = await Promise.all([3, 1, 2].map((n) => p.documents.add(c, { n, tag: n % 2 ? 'odd' : 'even' })));
      await p.documents.add(c, { tag: 'odd' });
      for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9]{20}$/);
      const ns = async (querySpec: Omit<Parameters<Platform['documents']['query']>[0], 'collection'>) =>
        (await p.documents.query({ collection: c, ...querySpec })).docs.map((doc) => doc.data()?.n);
      expect(await ns({ orderBy: { field: 'n' } })).toEqual([1, 2, 3]);
      expect(await ns({ orderBy: { field: 'n', direction: 'desc' }, limit: 2 })).toEqual([3, 2]);
      expect(await ns({ where: [{ field: 'n', op: '>=', value: 2 }], orderBy: { field: 'n' } })).toEqual([2, 3]);
      expect(await ns({ where: [{ field: 'tag', op: '==', value: 'odd' }], orderBy: { field: 'n' } })).toEqual([1, 3]);
    });

    it('commits a batch all or nothing', async () => {
      const c = `users/${uid}/overrides`;
      await p.documents.set(`${c}/a`, { v: 1 });
      await p.documents.batch().set(`${c}/b`, { v: 2 }).update(`${c}/a`, { v: 10 }).delete(`${c}/gone`).commit();
      const failing = p.documents.batch().set(`${c}/c`, { v: 3 }).update(`${c}/missing`, { v: 1 });
      await expect(failing.commit()).rejects.toMatchObject({ code: 'not-found' });
      const state = (await p.documents.query({ collection: c })).docs.map((doc) => [doc.id, doc.data()?.v]);
      expect(Object.fromEntries(state)).toEqual({ a: 10, b: 2 });

      const tooBig = p.documents.batch();
      for (let i = 0; i < 501; i += 1) tooBig.set(`${c}/x${i}`, { i });
      await expect(tooBig.commit()).rejects.toMatchObject({ code: 'invalid-argument' });
      expect((await p.documents.get(`${c}/x0`)).exists).toBe(false);
    });
  });

  describe('live listeners', () => {
    it('delivers a complete first snapshot, deltas, and after a backend restart only what changed', async () => {
      const c = `users/${uid}/communities`;
      await p.documents.set(`${c}/a`, { n: 1 });
      await p.documents.set(`${c}/b`, { n: 2 });

      const query = collector<QuerySnapshot>();
      const single = collector<DocumentSnapshot>();
      const stopQuery = p.documents.onQuery({ collection: c, orderBy: { field: 'n' } }, (s) => query.push(s), (e) => query.fail(e));
      const stopDoc = p.documents.onDocument(`${c}/a`, (s) => single.push(s), (e) => single.fail(e));

      const first = await query.until((s) => s.length === 1, 'the first snapshot');
      expect(first.docs.map((d) => d.id)).toEqual(['a', 'b']);
      expect(changeList([first])).toEqual(['added a', 'added b']);
      await single.until((s) => s.length === 1, 'the document');

      await p.documents.set(`${c}/c`, { n: 0 });
      await p.documents.update(`${c}/a`, { n: 5 });
      await p.documents.delete(`${c}/b`);
      await query.until((s) => s.at(-1)?.docs.map((d) => d.id).join() === 'c,a', 'the three deltas');
      expect(changeList(query.seen.slice(1))).toEqual(['added c', 'modified a', 'removed b']);
      await single.until((s) => s.at(-1)?.data()?.n === 5, 'the document change');

      // A refreshed token is sent on the open socket; listeners carry on.
      await p.auth.getIdToken(true);
      await p.documents.set(`${c}/d`, { n: 9 });
      await query.until((s) => changeList(s).includes('added d'), 'a change after re-authentication');

      const before = query.seen.length;
      await backend.restart();
      await p.documents.set(`${c}/e`, { n: 7 });
      await p.documents.update(`${c}/a`, { n: 6 });
      await query.until((s) => s.at(-1)?.docs.map((d) => d.id).join() === 'c,a,e,d', 'changes after the restart');
      await single.until((s) => s.at(-1)?.data()?.n === 6, 'the document after the restart');
      const afterRestart = changeList(query.seen.slice(before));
      expect(afterRestart.filter((c) => c.startsWith('added'))).toEqual(['added e']);
      expect(afterRestart.filter((c) => c.startsWith('removed'))).toEqual([]);

      stopQuery();
      stopDoc();
      expect(query.errors).toEqual([]);
    }, 30_000);

    it('ends the session when the account signs out everywhere: the listener fails and the user is gone', async () => {
      const client = clientOf(backend);
      const driverUid = (await client.auth.signIn(demo.driver, demo.password)).uid;
      const listener = collector<DocumentSnapshot>();
      client.documents.onDocument(`users/${driverUid}/platform-live/x`, (s) => listener.push(s), (e) => listener.fail(e));
      await listener.until((s) => s.length === 1, 'the first snapshot');

      // Another device of the same account ends every session.
      const other = memoryStore();
      await clientOf(backend, other).auth.signIn(demo.driver, demo.password);
      const { refreshToken } = JSON.parse(other.entries[sessionStorageKey]) as { refreshToken: string };
      const answer = await fetch(`${backend.url}/auth/v1/sign-out`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ refreshToken, everywhere: true }),
      });
      expect(answer.status).toBe(204);

      await expect(listener.until(() => false, 'the end of the session')).rejects.toMatchObject({ code: 'unauthenticated' });
      expect(client.auth.currentUser()).toBeNull();
    });

    it('ends a listener the account may not read with permission-denied', async () => {
      const listener = collector<QuerySnapshot>();
      p.documents.onQuery({ collection: 'users/someone-else/clients' }, (s) => listener.push(s), (e) => listener.fail(e));
      await expect(listener.until(() => false, 'the refusal')).rejects.toMatchObject({ code: 'permission-denied' });
    });
  });

  describe('files', () => {
    it('uploads in chunks with progress, lists, serves without credentials and deletes by address', async () => {
      const folder = `users/${uid}/platform-files`;
      const bytes = Uint8Array.from({ length: 200_000 }, (_, i) => i % 251);
      const progress: [number, number][] = [];
      const task = p.files.upload(`${folder}/deep/report.bin`, new Blob([bytes]), {
        contentType: 'application/pdf',
        customMetadata: { sha256: 'abc' },
        onProgress: (sent, total) => progress.push([sent, total]),
      });
      const meta = await task.done;
      expect(meta).toMatchObject({ path: `${folder}/deep/report.bin`, name: 'report.bin', size: 200_000, contentType: 'application/pdf', customMetadata: { sha256: 'abc' } });
      expect(progress.map(([sent]) => sent)).toEqual([0, 65_536, 131_072, 196_608, 200_000]);
      expect(progress.every(([, total]) => total === 200_000)).toBe(true);

      await p.files.upload(`${folder}/top.txt`, new Blob(['hello'], { type: 'text/plain' })).done;
      const listed = (await p.files.list(folder)).map((m) => m.path).sort();
      expect(listed).toEqual([`${folder}/deep/report.bin`, `${folder}/top.txt`]);

      const address = await p.files.downloadUrl(`${folder}/deep/report.bin`);
      const response = await fetch(address);
      expect(response.status).toBe(200);
      // Byte-wise toEqual on 200 kB is slow; compare as buffers.
      expect(Buffer.from(await response.arrayBuffer()).equals(Buffer.from(bytes))).toBe(true);

      await p.files.delete(address);
      await expect(p.files.downloadUrl(`${folder}/deep/report.bin`)).rejects.toMatchObject({ code: 'storage/object-not-found' });
      await expect(p.files.delete(`${folder}/deep/report.bin`)).rejects.toMatchObject({
        code: 'storage/object-not-found',
        message: expect.stringContaining('storage/object-not-found'),
      });
    });

    it('resumes an upload whose answer was lost from what the backend holds', async () => {
      // The second chunk reaches the backend but its answer never comes back.
      let dropped = false;
      const lossy: typeof fetch = async (input, init) => {
        const response = await fetch(input, init);
        if (!dropped && init?.method === 'PUT' && String(input).includes('offset=65536')) {
          dropped = true;
          throw new TypeError('connection reset');
        }
        return response;
      };
      const client = clientOf(backend, memoryStore(), lossy);
      await client.auth.signIn(demo.admin, demo.password);
      const bytes = Uint8Array.from({ length: 200_000 }, (_, i) => (i * 7) % 256);
      const sent: number[] = [];
      const path = `users/${uid}/platform-files/resumed.bin`;
      await client.files.upload(path, new Blob([bytes]), { onProgress: (n) => sent.push(n) }).done;
      expect(dropped).toBe(true);
      expect(sent).toEqual([0, 65_536, 196_608, 200_000]);
      const stored = await fetch(await client.files.downloadUrl(path));
      expect(Buffer.from(await stored.arrayBuffer()).equals(Buffer.from(bytes))).toBe(true);
    });
  });
});
