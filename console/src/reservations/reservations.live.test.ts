// @vitest-environment node
// The reservations service against a real backend: the company API, the documents port and the
// change feed, with nothing faked between them. Each group starts a fresh service and session.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { WebSocket } from 'ws';
import type { Platform } from '@/platform/types';
import { createLocalPlatform } from '@/platform/local';
import type { WebSocketLike } from '@/platform/local/listen';
import { backendAvailable, demo, startTestBackend, type TestBackend } from '@/platform/local/test-backend';
import type { ReservationQueryResult } from './reservations';

// The service and the company API client reach the backend through these two.
const live = vi.hoisted(() => ({ platform: null as unknown, url: '' }));
vi.mock('@/platform', () => ({
  get platform() {
    return live.platform;
  },
}));
vi.mock('@/core/settings', () => ({
  settings: {
    get companyApiBaseUrl() {
      return `${live.url}/api/`;
    },
  },
}));

const other = { email: 'owner@other-company.test', password: 'other-company-password' };

let backend: TestBackend;
const clients: Platform[] = [];

/** What one platform sent and saw: its HTTP requests, and the snapshots of its change-feed listeners. */
interface Traffic {
  requests: string[];
  feedSnapshots: number;
}

/** A socket that counts the snapshots of change-feed listeners as they arrive. */
function countingSocket(url: string, traffic: Traffic): WebSocketLike {
  const socket = new WebSocket(url);
  const feedIds = new Set<unknown>();
  const send = socket.send.bind(socket);
  socket.send = (data: string) => {
    const message = JSON.parse(data) as { type?: string; id?: unknown; query?: { collection?: string } };
    if (message.type === 'listen' && message.query?.collection?.endsWith('/live-api-changes')) feedIds.add(message.id);
    send(data);
  };
  socket.on('message', (data: unknown) => {
    const message = JSON.parse(String(data)) as { type?: string; id?: unknown };
    if (message.type === 'snapshot' && feedIds.has(message.id)) traffic.feedSnapshots += 1;
  });
  return socket as unknown as WebSocketLike;
}

/** A platform of its own (its own session and listener socket). */
function newPlatform(traffic: Traffic = { requests: [], feedSnapshots: 0 }): Platform {
  const client = createLocalPlatform({
    baseUrl: backend.url,
    storage: null,
    webSocket: (url) => countingSocket(url, traffic),
    fetch: (input, init) => {
      const url = new URL(input instanceof Request ? input.url : String(input));
      traffic.requests.push(`${(init?.method ?? 'GET').toUpperCase()} ${url.pathname}`);
      return fetch(input, init);
    },
  });
  clients.push(client);
  return client;
}

/** A fresh service and session on a fresh platform, signed in as the account. */
async function openService(email: string, password: string) {
  const traffic: Traffic = { requests: [], feedSnapshots: 0 };
  live.platform = newPlatform(traffic);
  vi.resetModules();
  const session = await import('@/core/session');
  const service = await import('./reservations');
  session.startSessionListener();
  const user = await session.signInCompanyAdmin(email, password);
  return { session, service, traffic, uid: user.uid };
}

/** A change committed before the feed's first snapshot is history, not news: tests wait for it. */
function feedStarted(traffic: Traffic): Promise<void> {
  return until(() => traffic.feedSnapshots > 0, 'the change feed\'s first snapshot');
}

/** Another console of a company: the company API called directly, outside the service under test. */
async function otherConsole(email: string, password: string) {
  const client = newPlatform();
  await client.auth.signIn(email, password);
  return async (method: string, route: string, body?: unknown): Promise<Record<string, unknown>> => {
    const token = await client.auth.getIdToken();
    const response = await client.http.fetch(`${backend.url}/api/${route}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${route} answered ${response.status}: ${text}`);
    return text ? (JSON.parse(text) as Record<string, unknown>) : {};
  };
}

async function until(condition: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 10_000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** What a subscriber was told, newest last. */
function recorder() {
  const seen: ReservationQueryResult[] = [];
  return { seen, push: (result: ReservationQueryResult) => void seen.push(result), last: () => seen[seen.length - 1] };
}

const ids = (result: ReservationQueryResult | undefined) => (result?.results ?? []).map((row) => row.id);

describe.skipIf(!backendAvailable)('reservations service on tessaro-backend', { timeout: 30_000 }, () => {
  beforeAll(async () => {
    // Request logs and the listener failures every sign-out causes; the assertions say what matters.
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backend = await startTestBackend({ testHooks: true });
    live.url = backend.url;
    await backend.addAccount(other.email, other.password, 'company-admin');
  }, 30_000);

  afterAll(async () => {
    await Promise.all(clients.map((client) => client.auth.signOut().catch(() => undefined)));
    await backend?.dispose();
  });

  describe('changes through the company API', () => {
    let s: Awaited<ReturnType<typeof openService>>;
    beforeAll(async () => {
      s = await openService(demo.admin, demo.password);
    });

    it('shows a reservation another console creates in a subscribed list, through the change feed alone', async () => {
      const call = await otherConsole(demo.admin, demo.password);
      const query = { search: 'Quillon Featherstone', pageSize: 10 };
      const seen = recorder();
      s.service.subscribeReservationQuery(query, seen.push);
      expect((await s.service.loadReservationQuery(query)).results).toEqual([]);
      await feedStarted(s.traffic);

      const created = await call('POST', 'reservation/create', {
        reservation: { passenger: { firstName: 'Quillon', lastName: 'Featherstone' }, day: 1_900_000_000 },
      });
      await until(() => ids(seen.last()).includes(String(created.id)), 'the created reservation in the subscribed list');
      expect(seen.last().totalResults).toBe(1);
      expect(seen.last().results[0]).toMatchObject({ readableId: created.readableId, user: s.uid });
    });

    it('keeps the stored transactions and number when an update forges them', async () => {
      const original = await s.service.getReservation('res-1043');
      expect((original.transactions as unknown[]).length).toBeGreaterThan(0);
      const response = await s.service.updateReservation({
        ...original, notes: 'Edited in the JSON editor', readableId: 99_999, transactions: [{ amount: 1_000_000, type: 'collection' }],
      }) as { reservation: Record<string, unknown> };
      const stored = await s.service.getReservation('res-1043');
      for (const record of [response.reservation, stored]) {
        expect(record).toMatchObject({ notes: 'Edited in the JSON editor', readableId: 1043 });
        expect(record.transactions).toEqual(JSON.parse(JSON.stringify(original.transactions)));
      }
    });

    it.each([
      { id: 'res-1053', what: 'client and profile snapshots' },
      { id: 'res-1047', what: 'legacy shapes: clientUid, no client record' },
    ])('cancels $id ($what) through the widget path with the status named Cancelled', async ({ id }) => {
      const statuses = await s.service.listGlobalCollection('statuses');
      const named = (name: string) => statuses.find((status) => status.type === 'reservation' && status.name === name)?.id;
      const cancelled = named('Cancelled');
      // Another client puts it back to Pending first (the legacy fixture is seeded cancelled).
      const admin = await otherConsole(demo.admin, demo.password);
      await admin('PATCH', `test-hooks/reservations/${id}`, { fields: { reservationStatus: named('Pending') } });
      const record = await s.service.getReservation(id);
      expect(record.reservationStatus).toBe(named('Pending'));

      const response = await s.service.cancelReservation(record);
      expect(response).toEqual({ reservationStatus: cancelled });
      expect((await s.service.getReservation(id)).reservationStatus).toBe(cancelled);
    });

    it.each([
      { id: 'res-1043', what: 'paid by its transactions', refused: true },
      { id: 'res-1044', what: 'partially paid', refused: true },
      { id: 'res-1055', what: 'paid by its stored status, no transaction list', refused: true },
      { id: 'res-1046', what: 'unpaid (a pending transaction only)', refused: false },
    ])('deletes $id ($what) only when unpaid', async ({ id, refused }) => {
      const outcome = s.service.deleteReservation(id);
      if (refused) {
        await expect(outcome).rejects.toThrow(/^Paid or partially paid reservations cannot be deleted\.$/);
        expect((await s.service.getReservation(id)).id).toBe(id);
      } else {
        await expect(outcome).resolves.toEqual({ id, deleted: true });
        await expect(s.service.getReservation(id)).rejects.toThrow(s.service.reservationMessages.notFound);
      }
    });

    it.each([
      { value: '1042', id: 'res-1042', readableId: 1042 },
      { value: 1042, id: 'res-1042', readableId: 1042 },
      { value: '1047', id: 'res-1047', readableId: '1047' },
      { value: 'res-1042', id: 'res-1042', readableId: 1042 },
    ])('finds $value as $id', async ({ value, id, readableId }) => {
      expect(await s.service.getReservation(value)).toMatchObject({ id, readableId });
    });
  });

  describe('change feed', () => {
    it('ignores its first snapshot and offers changes of reservations no list shows', async () => {
      const admin = await otherConsole(demo.admin, demo.password);
      // History the first snapshot carries: were it news, every subscribed list would be fetched again.
      await admin('POST', 'test-hooks/live-api-changes', { scope: 'reservations', action: 'update', reservationId: 'res-1042' });
      const s = await openService(demo.admin, demo.password);
      const query = { search: '1042' };
      s.service.subscribeReservationQuery(query, () => undefined);
      expect(ids(await s.service.loadReservationQuery(query))).toEqual(['res-1042']);
      await feedStarted(s.traffic);
      const filterRequests = () => s.traffic.requests.filter((line) => line.endsWith('/api/reservations/filter')).length;
      const read = (id: string) => s.traffic.requests.filter((line) => line.includes(`/reservations/${id}`)).length;
      const shownReads = read('res-1042');

      await admin('POST', 'test-hooks/live-api-changes', { scope: 'offers', reservationId: 'res-1300', readableId: 1300 });
      // A change to a shown reservation comes after it on the same feed: once it is read, the others were handled.
      await admin('POST', 'test-hooks/live-api-changes', { scope: 'locations', reservationId: 'res-1042' });
      await until(() => read('res-1042') > shownReads, 'the shown reservation read again');
      expect(filterRequests()).toBe(1);
      expect(read('res-1300')).toBe(0);
      await s.session.signOutSession();
    });

    it('delivers nothing of the old company after another company signs in', async () => {
      const admin = await otherConsole(demo.admin, demo.password);
      const s = await openService(demo.admin, demo.password);
      // Numbers 1001 to 1005: the other company's first reservation is its own number 1001.
      const oldQuery = { sort: 'readableId', pageSize: 5 };
      const oldSeen = recorder();
      s.service.subscribeReservationQuery(oldQuery, oldSeen.push);
      await s.service.loadReservationQuery(oldQuery);

      const otherUid = (await s.session.signInCompanyAdmin(other.email, other.password)).uid;
      const seenAtSwitch = oldSeen.seen.length;
      const newQuery = { pageSize: 50 };
      const newSeen = recorder();
      s.service.subscribeReservationQuery(newQuery, newSeen.push);
      expect(ids(await s.service.loadReservationQuery(newQuery))).toEqual([]);

      // The old company keeps changing: a shown reservation, a new one, a feed entry.
      await admin('PATCH', 'reservation/update/res-1001', { reservation: { notes: 'Changed after the switch' } });
      await admin('POST', 'reservation/create', { reservation: { passenger: { firstName: 'Old', lastName: 'Company' } } });
      await admin('POST', 'test-hooks/live-api-changes', { scope: 'offers', reservationId: 'res-1001' });
      const created = await s.service.createReservation({ reservation: { passenger: { firstName: 'New', lastName: 'Company' } } });
      await until(() => ids(newSeen.last()).includes(created.id), 'the new company\'s reservation in its list');
      await pause(500);

      expect(oldSeen.seen.length).toBe(seenAtSwitch);
      for (const result of newSeen.seen) for (const row of result.results) expect(row.user).toBe(otherUid);
      await s.session.signOutSession();
    });
  });
});
