import { beforeEach, describe, expect, it, vi } from 'vitest';
import { isProxy, reactive } from 'vue';
import type { DocumentSnapshot, QuerySnapshot, QuerySpec } from '@/platform/types';

// A fake session, documents service and company API that the tests drive by hand.
const session = vi.hoisted(() => ({ state: null as unknown as { ready: boolean; user: Record<string, unknown> | null } }));
const backend = vi.hoisted(() => ({
  collections: new Map<string, Array<Record<string, unknown>>>(),
  failingCollections: new Set<string>(),
  /** While set, every read of the first administrator's collections waits for it. */
  gate: null as Promise<void> | null,
  queries: [] as QuerySpec[],
  listeners: [] as Array<{ querySpec: QuerySpec; next: (snap: QuerySnapshot) => void; error?: (err: Error) => void; active: boolean }>,
}));
const apiGet = vi.hoisted(() => vi.fn());

// Each fresh store module watches its own session record, so stores of earlier tests stay quiet.
vi.mock('@/core/session', () => ({
  companyAdminRole: 'company-admin',
  sessionStore: {
    get ready() { return session.state.ready; },
    get user() { return session.state.user; },
  },
  waitForAuthReady: () => Promise.resolve(),
}));
vi.mock('@/core/api', () => ({ api: { get: apiGet } }));
vi.mock('@/platform', () => ({
  platform: {
    documents: {
      query: async (querySpec: QuerySpec) => {
        backend.queries.push(querySpec);
        if (querySpec.collection.startsWith('users/u1/')) await backend.gate;
        if (backend.failingCollections.has(querySpec.collection)) throw new Error(`cannot read ${querySpec.collection}`);
        return snapshot(backend.collections.get(querySpec.collection) ?? [], []);
      },
      onQuery: (querySpec: QuerySpec, next: (snap: QuerySnapshot) => void, error?: (err: Error) => void) => {
        const listener = { querySpec, next, error, active: true };
        backend.listeners.push(listener);
        return () => { listener.active = false; };
      },
    },
  },
}));

function doc(data: Record<string, unknown>): DocumentSnapshot {
  const id = String(data.__id);
  const { __id: _ignored, ...fields } = data;
  return { id, path: id, exists: true, data: () => fields };
}

function snapshot(records: Array<Record<string, unknown>>, changed: Array<Record<string, unknown>>): QuerySnapshot {
  const docs = records.map(doc);
  return {
    docs,
    docChanges: changed.map((record) => ({ type: 'added' as const, doc: doc(record), oldIndex: -1, newIndex: 0 })),
    size: docs.length,
    empty: docs.length === 0,
  };
}

function listenerOn(collection: string) {
  const found = backend.listeners.filter((listener) => listener.active && listener.querySpec.collection === collection);
  expect(found).toHaveLength(1);
  return found[0];
}

const admin = { uid: 'u1', email: 'admin@demo.test', activeRole: 'company-admin' };

async function loadFresh() {
  session.state = reactive({ ready: true, user: null });
  vi.resetModules();
  const store = await import('./company-resources');
  return store;
}

beforeEach(() => {
  vi.useRealTimers();
  backend.collections.clear();
  backend.failingCollections.clear();
  backend.gate = null;
  backend.queries.length = 0;
  backend.listeners.length = 0;
  apiGet.mockReset();
  apiGet.mockImplementation(async (path: string) => ({ users: [{ uid: `${path}-1` }] }));
  backend.collections.set('users/u1/clients', [{ __id: 'c1', name: 'Acme', id: 'stored-id' }]);
  backend.collections.set('users/u1/service-types', [
    { __id: 's1', name: 'Transfer', vehicleType: ['v1'] },
    { __id: 's2', name: 'Nowhere', vehicleType: [] },
    { __id: 's3', name: 'Any vehicle' },
  ]);
  backend.collections.set('statuses', [
    { __id: 'st1', name: 'Confirmed', type: 'reservation' },
    { __id: 'st2', name: 'Paid', type: 'payment' },
    { __id: 'st3', name: '', type: 'reservation' },
  ]);
});

describe('company resources store', () => {
  it('loads every list once for concurrent callers, with the service-type filter and document ids', async () => {
    const { companyResources, loadCompanyResources, reservationStatuses, statusName } = await loadFresh();
    session.state.user = { ...admin };
    await Promise.all([loadCompanyResources(), loadCompanyResources()]);

    expect(backend.queries.map((querySpec) => querySpec.collection)).toEqual([
      'users/u1/clients', 'users/u1/service-types', 'users/u1/bonuses', 'users/u1/vehicle-types',
      'users/u1/company-profiles', 'users/u1/merchant-accounts', 'job-types', 'statuses',
    ]);
    expect(backend.queries.find((querySpec) => querySpec.collection === 'statuses')?.orderBy).toEqual({ field: 'name', direction: 'asc' });
    expect(apiGet.mock.calls).toEqual([
      ['drivers', { ownerEmail: 'admin@demo.test', ownerUid: 'u1', roleToGet: 'driver' }],
      ['dispatchers', { ownerEmail: 'admin@demo.test', roleToGet: 'dispatcher' }],
    ]);
    expect(companyResources).toMatchObject({ ready: true, loading: false, error: '', loadedForUid: 'u1' });
    expect(companyResources.clients).toEqual([{ id: 'c1', name: 'Acme' }]);
    expect(companyResources.serviceTypes.map((record) => record.id)).toEqual(['s1', 's3']);
    expect(companyResources.drivers).toEqual([{ uid: 'drivers-1' }]);
    expect(reservationStatuses().map((status) => status.id)).toEqual(['st1', 'st3']);
    expect([statusName('st1'), statusName('st3'), statusName('missing')]).toEqual(['Confirmed', 'Unknown', 'Unknown']);

    // Ready for this uid: a later plain load reads nothing; a forced one reads again.
    await loadCompanyResources();
    expect(backend.queries).toHaveLength(8);
    await loadCompanyResources(true);
    expect(backend.queries).toHaveLength(16);
    expect(backend.listeners.filter((listener) => listener.active)).toHaveLength(9);
  });

  it('keeps the other lists and reports the first failure in read order', async () => {
    apiGet.mockImplementation(async (path: string) => {
      if (path === 'drivers') throw Object.assign(new Error('Driver directory offline'), { status: 503 });
      return {};
    });
    backend.failingCollections.add('users/u1/bonuses');
    const { companyResources, loadCompanyResources } = await loadFresh();
    session.state.user = { ...admin };
    await loadCompanyResources();
    expect(companyResources.error).toBe('Some company resources could not be loaded: Driver directory offline');
    expect(companyResources.clients).toHaveLength(1);
    expect(companyResources.drivers).toEqual([]);
    expect(companyResources.dispatchers).toEqual([]);
    expect(companyResources.ready).toBe(true);
  });

  it('resets for a signed-out or non-admin session', async () => {
    const { companyResources, loadCompanyResources } = await loadFresh();
    session.state.user = { ...admin, activeRole: 'driver' };
    await loadCompanyResources();
    expect(backend.queries).toHaveLength(0);
    expect(companyResources.ready).toBe(false);

    session.state.user = { ...admin };
    await loadCompanyResources();
    expect(companyResources.clients).toHaveLength(1);
    session.state.user = null;
    expect(companyResources).toMatchObject({ ready: false, loadedForUid: '', clients: [], statuses: [] });
    expect(backend.listeners.every((listener) => !listener.active)).toBe(true);
  });

  it('refreshes people once, 150 ms after the last linked-user change, and never for the first snapshot', async () => {
    const { companyResources, loadCompanyResources } = await loadFresh();
    session.state.user = { ...admin };
    await loadCompanyResources();
    apiGet.mockClear();
    apiGet.mockImplementation(async (path: string) => ({ users: [{ uid: `${path}-fresh` }] }));
    vi.useFakeTimers();

    const linked = listenerOn('users/u1/linked-users');
    linked.next(snapshot([{ __id: 'l1' }], [{ __id: 'l1' }]));
    await vi.advanceTimersByTimeAsync(500);
    expect(apiGet).not.toHaveBeenCalled();

    linked.next(snapshot([{ __id: 'l1' }, { __id: 'l2' }], [{ __id: 'l2' }]));
    await vi.advanceTimersByTimeAsync(100);
    linked.next(snapshot([{ __id: 'l1' }, { __id: 'l2' }, { __id: 'l3' }], [{ __id: 'l3' }]));
    linked.next(snapshot([{ __id: 'l1' }, { __id: 'l2' }, { __id: 'l3' }], []));
    await vi.advanceTimersByTimeAsync(149);
    expect(apiGet).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(apiGet.mock.calls.map((call) => call[0])).toEqual(['drivers', 'dispatchers']);
    expect(companyResources.drivers).toEqual([{ uid: 'drivers-fresh' }]);

    // A failed refresh keeps the lists and reports nothing.
    apiGet.mockRejectedValue(new Error('down'));
    linked.next(snapshot([], [{ __id: 'l1' }]));
    await vi.advanceTimersByTimeAsync(150);
    expect(companyResources.drivers).toEqual([{ uid: 'drivers-fresh' }]);
    expect(companyResources.error).toBe('');

    // A refresh scheduled before a sign-out does nothing.
    apiGet.mockClear();
    linked.next(snapshot([], [{ __id: 'l4' }]));
    session.state.user = null;
    await vi.advanceTimersByTimeAsync(150);
    expect(apiGet).not.toHaveBeenCalled();
  });

  it('keeps records raw and derives the reservation statuses and status names once per delivery', async () => {
    const { companyResources, loadCompanyResources, reservationStatuses, statusName } = await loadFresh();
    session.state.user = { ...admin };
    await loadCompanyResources();
    expect(isProxy(companyResources.clients[0])).toBe(false);
    expect(isProxy(companyResources.drivers[0])).toBe(false);
    const statuses = listenerOn('statuses');
    statuses.next(snapshot([{ __id: 'st4', name: 'Quoted', type: 'reservation' }, { __id: 'st1', name: 'Held', type: 'reservation' }], []));
    expect(reservationStatuses().map((status) => status.id)).toEqual(['st4', 'st1']);
    expect(isProxy(reservationStatuses()[0])).toBe(false);
    expect([statusName('st1'), statusName('st4'), statusName('st3')]).toEqual(['Held', 'Quoted', 'Unknown']);
  });

  it.each([
    ['a sign-out', null],
    ['another administrator', { uid: 'u2', email: 'other@demo.test', activeRole: 'company-admin' }],
  ])('drops the answers of a load that %s overtook', async (_name, next) => {
    const { companyResources, loadCompanyResources } = await loadFresh();
    session.state.user = { ...admin };
    let release!: () => void;
    backend.gate = new Promise((resolve) => { release = resolve; });
    backend.collections.set('users/u2/clients', [{ __id: 'c9', name: 'Other company client' }]);
    const loading = loadCompanyResources();
    await Promise.resolve();
    // The next session's own load (when there is one) finishes first; the first load's answers come last.
    session.state.user = next;
    await vi.waitFor(() => expect(companyResources.clients).toEqual(next ? [{ id: 'c9', name: 'Other company client' }] : []));
    release();
    await loading;
    await Promise.resolve();
    expect(companyResources.clients).toEqual(next ? [{ id: 'c9', name: 'Other company client' }] : []);
    expect(companyResources.loadedForUid).toBe(next?.uid ?? '');
    expect(backend.listeners.filter((listener) => listener.active && listener.querySpec.collection.startsWith('users/u1/'))).toEqual([]);
  });

  it('replaces lists from snapshots and reports a listener that stopped', async () => {
    const { companyResources, loadCompanyResources } = await loadFresh();
    session.state.user = { ...admin };
    await loadCompanyResources();
    listenerOn('users/u1/service-types').next(snapshot([{ __id: 's9', vehicleType: [] }, { __id: 's8', vehicleType: 'v1' }], []));
    expect(companyResources.serviceTypes.map((record) => record.id)).toEqual(['s8']);
    const clients = listenerOn('users/u1/clients');
    clients.error?.(new Error('permission-denied'));
    expect(companyResources.error).toBe('A company resource listener stopped: permission-denied');
    expect(clients.active).toBe(false);
    expect(listenerOn('statuses').active).toBe(true);
  });
});
