import { beforeEach, describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import type { DocumentData, DocumentSnapshot, PlatformError, QuerySnapshot, QuerySpec } from '@/platform/types';
import type { ReservationQueryResult } from './reservations';

// A fake documents port, company API and session that the tests drive by hand.
interface FakeListener<T> {
  target: string;
  next: (snap: T) => void;
  error?: (err: PlatformError) => void;
  active: boolean;
}

const fake = vi.hoisted(() => ({
  docs: new Map<string, Record<string, unknown>>(),
  gets: [] as string[],
  queries: [] as QuerySpec[],
  failOrdered: false,
  documentListeners: [] as Array<FakeListener<DocumentSnapshot>>,
  queryListeners: [] as Array<FakeListener<QuerySnapshot>>,
}));
const session = vi.hoisted(() => ({ state: null as unknown as { user: Record<string, unknown> | null } }));
const api = vi.hoisted(() => ({ get: vi.fn(), post: vi.fn(), patch: vi.fn(), delete: vi.fn() }));

vi.mock('@/core/session', () => ({
  sessionStore: { get user() { return session.state.user; } },
}));
vi.mock('@/core/api', () => ({ api }));
vi.mock('@/platform', () => ({
  platform: {
    documents: {
      get: async (path: string) => {
        fake.gets.push(path);
        return snapshotOf(path, fake.docs.get(path));
      },
      query: async (querySpec: QuerySpec) => {
        fake.queries.push(querySpec);
        if (querySpec.orderBy && fake.failOrdered) throw new Error('index missing');
        return querySnapshot(matching(querySpec));
      },
      onDocument: (path: string, next: (snap: DocumentSnapshot) => void, error?: (err: PlatformError) => void) => {
        const listener = { target: path, next, error, active: true };
        fake.documentListeners.push(listener);
        return () => { listener.active = false; };
      },
      onQuery: (querySpec: QuerySpec, next: (snap: QuerySnapshot) => void, error?: (err: PlatformError) => void) => {
        const listener = { target: querySpec.collection, next, error, active: true };
        fake.queryListeners.push(listener);
        return () => { listener.active = false; };
      },
    },
  },
}));

function snapshotOf(path: string, data: Record<string, unknown> | undefined): DocumentSnapshot {
  return { id: path.slice(path.lastIndexOf('/') + 1), path, exists: data !== undefined, data: () => data };
}

function matching(querySpec: QuerySpec): DocumentSnapshot[] {
  const prefix = `${querySpec.collection}/`;
  return [...fake.docs]
    .filter(([path]) => path.startsWith(prefix) && !path.slice(prefix.length).includes('/'))
    .filter(([, data]) => (querySpec.where ?? []).every((clause) => clause.op === '==' && data[clause.field] === clause.value))
    .map(([path, data]) => snapshotOf(path, data));
}

function querySnapshot(docs: DocumentSnapshot[], changes: Array<{ type: 'added' | 'modified'; data: Record<string, unknown> }> = []): QuerySnapshot {
  return {
    docs,
    docChanges: changes.map((change, index) => ({
      type: change.type, doc: snapshotOf(`feed/c${index}`, change.data), oldIndex: -1, newIndex: index,
    })),
    size: docs.length,
    empty: docs.length === 0,
  };
}

function activeDocumentListeners(): string[] {
  return fake.documentListeners.filter((listener) => listener.active).map((listener) => listener.target.split('/').pop() ?? '');
}

function feedListener(uid: string) {
  return fake.queryListeners.filter((listener) => listener.target === `users/${uid}/live-api-changes`);
}

/** Lets every pending promise chain of the service run. */
function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

const admin = { uid: 'u1', email: 'admin@demo.test', activeRole: 'company-admin', displayName: 'Ada' };

async function loadService() {
  session.state = reactive({ user: { ...admin } });
  vi.resetModules();
  return import('./reservations');
}

/** `reservations/filter` answers with the rows the test keys by page. */
function serveFilter(rowsByPage: (page: number) => Array<Record<string, unknown>>): void {
  api.get.mockImplementation(async (path: string, query: Record<string, unknown>) => {
    if (path !== 'reservations/filter') throw new Error(`unexpected GET ${path}`);
    const results = rowsByPage(Number(query.page ?? 1));
    return { results, totalResults: results.length };
  });
}

function filterCalls(): number {
  return api.get.mock.calls.filter(([path]) => path === 'reservations/filter').length;
}

beforeEach(() => {
  fake.docs.clear();
  fake.gets.length = 0;
  fake.queries.length = 0;
  fake.failOrdered = false;
  fake.documentListeners.length = 0;
  fake.queryListeners.length = 0;
  for (const mock of Object.values(api)) mock.mockReset();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('query cache', () => {
  it.each([
    ['an empty search', { page: 1, search: '' }, { page: 1 }],
    ['key order', { page: 1, sort: 'day', sortOrder: 'asc' }, { sortOrder: 'asc', page: 1, sort: 'day' }],
    ['an undefined parameter', { page: 1, companyProfileId: undefined }, { page: 1 }],
  ])('queries differing only by %s share one entry', async (_name, first, second) => {
    const service = await loadService();
    const { queryCacheKey } = service;
    expect(queryCacheKey('u1', first)).toBe(queryCacheKey('u1', second));
    serveFilter(() => [{ id: 'r1' }]);
    await service.loadReservationQuery(first);
    expect(service.peekReservationQuery(second)?.source).toBe('cache');
    expect(filterCalls()).toBe(1);
  });

  it.each([
    ['another company', ['u1', { page: 1 }], ['u2', { page: 1 }]],
    ['a null value', ['u1', { page: 1, search: null }], ['u1', { page: 1 }]],
    ['a zero', ['u1', { page: 1, fromDate: 0 }], ['u1', { page: 1 }]],
  ] as const)('queries differing by %s do not share', async (_name, [uidA, queryA], [uidB, queryB]) => {
    const { queryCacheKey } = await loadService();
    expect(queryCacheKey(uidA, queryA)).not.toBe(queryCacheKey(uidB, queryB));
  });

  it('sends the filter with the requester, both payment-status keys and without the local switch', async () => {
    const service = await loadService();
    api.get.mockResolvedValue({ results: [{ id: 'r1', day: { _seconds: 1_700_000_000 } }, { id: 'r2' }], totalResults: 0 });
    const result = await service.loadReservationQuery({ page: 2, paymentStatus: 'pay-1', watchDocuments: false });
    expect(api.get).toHaveBeenCalledWith('reservations/filter', {
      page: 2, paymentStatus: 'pay-1', '.paymentStatus': 'pay-1',
      user: 'u1', resOwnerUid: 'u1', requesterRole: 'company-admin', requesterEmail: 'admin@demo.test',
    });
    // A zero total is read as the number of results; watchDocuments false starts no listener.
    expect(result).toMatchObject({ source: 'network', totalResults: 2, changedIds: ['r1', 'r2'] });
    expect(result.results[0].day).toEqual({ _seconds: 1_700_000_000 });
    expect(activeDocumentListeners()).toEqual([]);
  });

  it('shares one request between concurrent loads, reports a failure and tries again afterwards', async () => {
    const service = await loadService();
    let answer: (value: unknown) => void = () => {};
    let refuse: (reason: unknown) => void = () => {};
    api.get.mockImplementation(() => new Promise((resolve, reject) => { answer = resolve; refuse = reject; }));
    const first = service.loadReservationQuery({ page: 1 });
    const second = service.loadReservationQuery({ page: 1 });
    expect(filterCalls()).toBe(1);
    refuse(new Error('filter offline'));
    await expect(first).rejects.toThrow('filter offline');
    await expect(second).rejects.toThrow('filter offline');

    const third = service.loadReservationQuery({ page: 1 });
    expect(filterCalls()).toBe(2);
    answer({ results: [{ id: 'r1' }], totalResults: 40 });
    await expect(third).resolves.toMatchObject({ source: 'network', totalResults: 40 });
    await expect(service.loadReservationQuery({ page: 1 })).resolves.toMatchObject({ source: 'cache' });
  });

  it('gives a new subscriber the ready result at once', async () => {
    const service = await loadService();
    serveFilter(() => [{ id: 'r1' }]);
    await service.loadReservationQuery({ page: 1 });
    const seen: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 1 }, (result) => seen.push(result));
    expect(seen.map((result) => result.source)).toEqual(['cache']);
    expect(filterCalls()).toBe(1);
  });

  it('keeps twelve idle queries and stops the listeners of reservations only the evicted one showed', async () => {
    const service = await loadService();
    serveFilter((page) => [{ id: `only-${page}` }, { id: 'everywhere' }]);
    for (let page = 1; page <= 13; page += 1) await service.loadReservationQuery({ page });
    expect(filterCalls()).toBe(13);
    expect(activeDocumentListeners().sort()).toEqual(['everywhere', ...Array.from({ length: 12 }, (_, i) => `only-${i + 2}`)].sort());

    for (let page = 2; page <= 13; page += 1) expect((await service.loadReservationQuery({ page })).source).toBe('cache');
    expect(filterCalls()).toBe(13);
    // Page 1 was the least recently used: it is gone and is fetched again.
    expect((await service.loadReservationQuery({ page: 1 })).source).toBe('network');
    expect(filterCalls()).toBe(14);
  });

  it('does not evict the query being subscribed when twelve others are in use', async () => {
    const service = await loadService();
    serveFilter((page) => [{ id: `only-${page}` }]);
    for (let page = 1; page <= 12; page += 1) service.subscribeReservationQuery({ page }, () => {});
    const seen: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 13 }, (result) => seen.push(result));
    await service.loadReservationQuery({ page: 13 });
    expect(seen.map((result) => result.source)).toEqual(['network']);
  });

  it('never evicts a query in use, even beyond twelve entries', async () => {
    const service = await loadService();
    serveFilter((page) => [{ id: `only-${page}` }]);
    const stop = service.subscribeReservationQuery({ page: 1 }, () => {});
    await service.loadReservationQuery({ page: 1 });
    for (let page = 2; page <= 14; page += 1) await service.loadReservationQuery({ page });
    expect(activeDocumentListeners()).toContain('only-1');
    expect(activeDocumentListeners()).not.toContain('only-2');
    expect((await service.loadReservationQuery({ page: 1 })).source).toBe('cache');
    stop();
  });
});

describe('merging changes into cached results', () => {
  async function subscribedTo(rows: Array<Record<string, unknown>>) {
    const service = await loadService();
    serveFilter(() => rows);
    const seen: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 1 }, (result) => seen.push(result));
    await service.loadReservationQuery({ page: 1 });
    seen.length = 0;
    return { service, seen };
  }

  it('replaces a result that has the same number under another id', async () => {
    const { service, seen } = await subscribedTo([{ id: 'a', readableId: 1042, name: 'old', note: 'kept' }, { id: 'b', readableId: 1043 }]);
    service.applyLocalReservation({ id: 'other', readableId: '1042', name: 'new' });
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ source: 'mutation', changedIds: ['other'], offerChangedIds: [] });
    expect(seen[0].results[0]).toEqual({ id: 'other', readableId: '1042', name: 'new', note: 'kept' });
    expect(seen[0].results[1]).toEqual({ id: 'b', readableId: 1043 });
  });

  it('delivers a listener snapshot only when it changes something, and drops a deleted reservation', async () => {
    const { seen } = await subscribedTo([{ id: 'a', readableId: 1, stops: [{ waitingTime: 5 }] }, { id: 'b', readableId: 2 }]);
    const listener = fake.documentListeners.find((entry) => entry.target === 'users/u1/reservations/a' && entry.active);
    listener?.next(snapshotOf('users/u1/reservations/a', { readableId: 1, stops: [{ waitingTime: 5 }] }));
    expect(seen).toHaveLength(0);

    listener?.next(snapshotOf('users/u1/reservations/a', { readableId: 1, stops: [{ waitingTime: 10 }] }));
    expect(seen.map((result) => [result.source, result.changedIds, result.results[0].stops])).toEqual([['realtime', ['a'], [{ waitingTime: 10 }]]]);

    listener?.next(snapshotOf('users/u1/reservations/a', undefined));
    expect(seen[1]).toMatchObject({ source: 'realtime', totalResults: 1, changedIds: ['a'] });
    expect(seen[1].results.map((row) => row.id)).toEqual(['b']);
    expect(activeDocumentListeners()).toEqual(['b']);
  });
});

describe('change feed', () => {
  async function watchingFeed() {
    const service = await loadService();
    serveFilter(() => [{ id: 'r1', readableId: 1001 }]);
    const seen: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 1 }, (result) => seen.push(result));
    await service.loadReservationQuery({ page: 1 });
    seen.length = 0;
    const [feed] = feedListener('u1');
    const emit = async (changes: Array<{ type: 'added' | 'modified'; data: Record<string, unknown> }>) => {
      feed.next(querySnapshot([], changes));
      await settle();
    };
    return { service, seen, feed, emit };
  }

  it('ignores the first snapshot however much history it holds', async () => {
    const { seen, emit } = await watchingFeed();
    await emit(Array.from({ length: 30 }, (_, i) => ({ type: 'added' as const, data: { scope: 'reservations', reservationId: `r${i}` } })));
    expect(filterCalls()).toBe(1);
    expect(fake.gets).toEqual([]);
    expect(seen).toEqual([]);
  });

  it('re-reads only shown reservations for offers and locations, and refreshes the lists for the rest', async () => {
    const { seen, emit } = await watchingFeed();
    fake.docs.set('users/u1/reservations/r1', { readableId: 1001, driverStatus: 'assigned' });
    await emit([]);

    await emit([
      { type: 'added', data: { scope: 'offers', readableId: 999 } },
      { type: 'added', data: { scope: 'offers', reservationId: 'not-shown' } },
      { type: 'modified', data: { scope: 'reservations' } },
    ]);
    expect(fake.gets).toEqual([]);
    expect(filterCalls()).toBe(1);
    expect(seen).toEqual([]);

    await emit([{ type: 'added', data: { scope: 'offers', readableId: '1001' } }]);
    expect(fake.gets).toEqual(['users/u1/reservations/r1']);
    expect(seen.map((result) => [result.source, result.changedIds, result.offerChangedIds])).toEqual([['realtime', ['r1'], ['r1']]]);
    expect(seen[0].results[0].driverStatus).toBe('assigned');

    await emit([{ type: 'added', data: { scope: 'reservations' } }, { type: 'added', data: {} }]);
    expect(filterCalls()).toBe(2);
    expect(seen.at(-1)?.source).toBe('network');
  });

  it('hears nothing of the old company after the uid changes', async () => {
    const { service, seen, feed } = await watchingFeed();
    const oldDocument = fake.documentListeners.find((listener) => listener.target === 'users/u1/reservations/r1');
    session.state.user = { ...admin, uid: 'u2', email: 'other@demo.test' };
    expect(feed.active).toBe(false);
    expect(oldDocument?.active).toBe(false);

    // The next company numbers its reservations from 1001 too.
    serveFilter(() => [{ id: 'x1', readableId: 1001, name: 'second company' }]);
    const seenByNext: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 1 }, (result) => seenByNext.push(result));
    expect((await service.loadReservationQuery({ page: 1 })).source).toBe('network');
    expect(feedListener('u2').filter((listener) => listener.active)).toHaveLength(1);
    seenByNext.length = 0;

    // Late callbacks of the stopped listeners (events already on their way) change nothing.
    feed.next(querySnapshot([], []));
    feed.next(querySnapshot([], [{ type: 'added', data: { scope: 'reservations' } }, { type: 'added', data: { scope: 'offers', readableId: 1001 } }]));
    oldDocument?.next(snapshotOf('users/u1/reservations/r1', { readableId: 1001, name: 'first company' }));
    await settle();
    expect(seen).toEqual([]);
    expect(seenByNext).toEqual([]);
    expect(fake.gets).toEqual([]);
    expect(filterCalls()).toBe(2);
  });

  it('keeps an answer that arrives after the uid changed away from the old subscribers and listeners', async () => {
    const service = await loadService();
    let answer: (value: unknown) => void = () => {};
    api.get.mockImplementation(() => new Promise((resolve) => { answer = resolve; }));
    const seen: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 1 }, (result) => seen.push(result));
    const pending = service.loadReservationQuery({ page: 1 });
    session.state.user = { ...admin, uid: 'u2' };
    answer({ results: [{ id: 'r1' }], totalResults: 1 });
    await pending;
    expect(seen).toEqual([]);
    expect(activeDocumentListeners()).toEqual([]);
  });

  it('restarts after a listener failure, again ignoring the new first snapshot', async () => {
    const { service, feed } = await watchingFeed();
    feed.error?.(Object.assign(new Error('socket closed'), { code: 'unavailable' }));
    expect(feed.active).toBe(false);
    await service.loadReservationQuery({ page: 1 });
    const restarted = feedListener('u1').filter((listener) => listener.active);
    expect(restarted).toHaveLength(1);
    restarted[0].next(querySnapshot([], [{ type: 'added', data: { scope: 'reservations' } }]));
    await settle();
    expect(filterCalls()).toBe(1);
  });
});

describe('offers', () => {
  it('answers from the first snapshot, then tells the lists of every later one', async () => {
    const service = await loadService();
    serveFilter(() => [{ id: 'r1' }]);
    const seen: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 1 }, (result) => seen.push(result));
    await service.loadReservationQuery({ page: 1 });
    seen.length = 0;

    const first = service.loadOffers('r1');
    const again = service.loadOffers('r1');
    const listeners = fake.queryListeners.filter((listener) => listener.target === 'users/u1/reservations/r1/offers');
    expect(listeners).toHaveLength(1);
    listeners[0].next(querySnapshot([snapshotOf('users/u1/reservations/r1/offers/o1', { status: 'sent' })]));
    await expect(first).resolves.toEqual([{ id: 'o1', status: 'sent' }]);
    await expect(again).resolves.toEqual([{ id: 'o1', status: 'sent' }]);
    expect(seen).toEqual([]);

    listeners[0].next(querySnapshot([snapshotOf('users/u1/reservations/r1/offers/o1', { status: 'accepted' })]));
    expect(seen.map((result) => [result.source, result.changedIds, result.offerChangedIds])).toEqual([['realtime', ['r1'], ['r1']]]);
    await expect(service.loadOffers('r1')).resolves.toEqual([{ id: 'o1', status: 'accepted' }]);
  });

  it('rejects when the listener fails before its first snapshot, and listens anew on the next call', async () => {
    const service = await loadService();
    const failing = service.loadOffers('r1');
    fake.queryListeners.at(-1)?.error?.(Object.assign(new Error('permission denied'), { code: 'permission-denied' }));
    await expect(failing).rejects.toThrow('permission denied');
    void service.loadOffers('r1');
    expect(fake.queryListeners.filter((listener) => listener.target.endsWith('/offers') && listener.active)).toHaveLength(1);
  });
});

describe('reads', () => {
  it.each([
    ['the document id', 'abc', 'abc'],
    ['a number stored as text', '1001', 'text-number'],
    ['a number stored as a number', '1042', 'number'],
    ['a number given as a number', 1042, 'number'],
  ])('finds a reservation by %s', async (_name, value, id) => {
    const service = await loadService();
    fake.docs.set('users/u1/reservations/abc', { readableId: 1000 });
    fake.docs.set('users/u1/reservations/text-number', { readableId: '1001' });
    fake.docs.set('users/u1/reservations/number', { readableId: 1042, id: 'stored-id' });
    const record = await service.getReservation(value);
    expect(record.id).toBe(id);
  });

  it('words a missing reservation and a missing session', async () => {
    const service = await loadService();
    await expect(service.getReservation('9999')).rejects.toThrow('This reservation no longer exists or is unavailable to this company.');
    await expect(service.getReservation('a/b')).rejects.toThrow('This reservation no longer exists or is unavailable to this company.');
    expect(fake.gets).toEqual(['users/u1/reservations/9999']);
    session.state.user = null;
    await expect(service.getReservation('abc')).rejects.toThrow('A company session is required.');
  });

  it('reads a collection again without order when the ordered read fails', async () => {
    const service = await loadService();
    fake.docs.set('users/u1/reservations/r1/job-logs/l1', { createdAt: { toDate: () => new Date(2000) } });
    fake.failOrdered = true;
    await expect(service.listJobLogs('r1')).resolves.toEqual([{ id: 'l1', createdAt: 2 }]);
    expect(fake.queries.map((querySpec) => querySpec.orderBy?.field ?? 'unordered')).toEqual(['createdAt', 'unordered']);
  });
});

describe('changes through the company API', () => {
  it.each([
    ['data.newId', { data: { newId: 'n1', newReadableId: 1200 } }, { id: 'n1', readableId: 1200 }],
    ['data.data.id', { data: { data: { id: 'n2', readableId: '1201' } } }, { id: 'n2', readableId: '1201' }],
    ['reservation.reservationId', { reservation: { reservationId: 'n3' } }, { id: 'n3', readableId: null }],
    ['the response itself', { id: 'n4', reservation: { readableId: 1203 } }, { id: 'n4', readableId: 1203 }],
    ['the nested reservation id', { reservation: { id: 'n5', readableId: 1204 } }, { id: 'n5', readableId: 1204 }],
  ])('reads the new id from %s', async (_name, response, created) => {
    const service = await loadService();
    api.post.mockResolvedValue(response);
    await expect(service.createReservation({ reservation: { day: 1 } })).resolves.toEqual(created);
    expect(api.post).toHaveBeenCalledWith('reservation/create', {
      reservation: { day: 1 }, user: 'u1', creator: { email: 'admin@demo.test', role: 'company-admin', displayName: 'Ada' },
    });
  });

  it('fails a create answered without an id, after the call was made', async () => {
    const service = await loadService();
    api.post.mockResolvedValue({ ok: true });
    await expect(service.createReservation({})).rejects.toThrow('Reservation saved, but its ID was not returned.');
  });

  it('updates with the normalised record and merges the stored reservation the server returns', async () => {
    const service = await loadService();
    serveFilter(() => [{ id: 'r1', readableId: 1001, transactions: [], note: 'old' }]);
    const seen: ReservationQueryResult[] = [];
    service.subscribeReservationQuery({ page: 1 }, (result) => seen.push(result));
    await service.loadReservationQuery({ page: 1 });
    api.patch.mockResolvedValue({ reservation: { id: 'r1', readableId: 1001, note: 'new', transactions: [{ amount: 5 }] } });
    seen.length = 0;

    await service.updateReservation({ id: 'r1', readableId: 77, note: 'new', day: new Date(3000), transactions: [] }, { sendQuote: true });
    expect(api.patch).toHaveBeenCalledWith('reservation/update/r1', {
      userReservationTenantUid: 'u1',
      reservation: { id: 'r1', readableId: 77, note: 'new', day: 3, transactions: [] },
      sendNotifications: false,
      sendQuote: true,
    });
    expect(seen[0]).toMatchObject({ source: 'mutation', changedIds: ['r1'] });
    expect(seen[0].results[0]).toMatchObject({ readableId: 1001, note: 'new', transactions: [{ amount: 5 }] });
  });

  it('cancels through the widget path and merges the returned status', async () => {
    const service = await loadService();
    serveFilter(() => [{ id: 'r1', reservationStatus: 'confirmed' }]);
    await service.loadReservationQuery({ page: 1 });
    api.patch.mockResolvedValue({ reservationStatus: 'cancelled-id' });
    await service.cancelReservation({ id: 'r1', companyProfileId: 'cp1', clientId: 'c1', reservationStatus: 'confirmed' });
    expect(api.patch).toHaveBeenCalledWith('widget/u1/cp1/c1/reservations/r1/cancel');
    expect(service.peekReservationQuery({ page: 1 })?.results[0].reservationStatus).toBe('cancelled-id');
  });

  it('merges the reservation an assignment action returns under data', async () => {
    const service = await loadService();
    serveFilter(() => [{ id: 'r1', driverStatus: 'unassigned' }]);
    await service.loadReservationQuery({ page: 1 });
    api.patch.mockResolvedValue({ data: { reservation: { id: 'r1', driverStatus: 'assigned' } } });
    await expect(service.patchReservationAction('reservations/r1/assign', { driver: 'd1' })).resolves.toMatchObject({ id: 'r1', driverStatus: 'assigned' });
    expect(api.patch).toHaveBeenCalledWith('reservations/r1/assign', { driver: 'd1' });
    expect(service.peekReservationQuery({ page: 1 })?.results[0].driverStatus).toBe('assigned');
  });

  it('builds the cancel path from the record and refuses one without profile or client', async () => {
    const { cancellationPath } = await loadService();
    expect(cancellationPath({ id: 'r 1', companyProfile: { id: 'cp1', ownerUserId: 'owner' }, client: { uid: 'c/1' } }, 'u1'))
      .toBe('widget/owner/cp1/c%2F1/reservations/r%201/cancel');
    expect(cancellationPath({ id: 'r1', companyProfile: 'cp2', passenger: { clientId: 'c2' } }, 'u1')).toBe('widget/u1/cp2/c2/reservations/r1/cancel');
    expect(cancellationPath({ id: 'r1', companyProfileId: 'cp3', clientUid: 'c3', userReservationTenantUid: 't' }, 'u1')).toBe('widget/t/cp3/c3/reservations/r1/cancel');
    expect(() => cancellationPath({ id: 'r1', companyProfileId: 'cp3' }, 'u1')).toThrow('Cancellation requires the company profile and client identifiers.');
  });

  it('deletes through the API, stops the listener and takes the row out', async () => {
    const service = await loadService();
    serveFilter(() => [{ id: 'r1' }, { id: 'r2' }]);
    await service.loadReservationQuery({ page: 1 });
    api.delete.mockResolvedValue({ deleted: true });
    await expect(service.deleteReservation('  ')).rejects.toThrow('A reservation ID is required.');
    await service.deleteReservation(' r1 ');
    expect(api.delete).toHaveBeenCalledWith('reservations/r1', { userReservationTenantUid: 'u1' });
    expect(activeDocumentListeners()).toEqual(['r2']);
    expect(service.peekReservationQuery({ page: 1 })).toMatchObject({ stale: true, totalResults: 1, results: [{ id: 'r2' }] });
  });

  it('duplicates a round trip with the route reversed and without the original identity', async () => {
    const service = await loadService();
    api.post.mockResolvedValue({ id: 'copy' });
    const original = { id: 'r1', readableId: 1001, day: 100, pu: { description: 'Home' }, do: { description: 'JFK' }, waypoints: [{ description: 'A' }, { description: 'B' }] };
    await service.duplicateReservation(original, 5000, true);
    const body = api.post.mock.calls[0][1] as DocumentData;
    expect(body).toMatchObject({ duplication: true, roundTrip: true, paymentData: {}, collect: false, transaction: {} });
    expect(body.reservation).toEqual({
      day: 5000,
      pu: { description: 'JFK' },
      do: { description: 'Home' },
      waypoints: [{ description: 'B' }, { description: 'A' }],
      duplication: { originId: 'r1', originReadableId: 1001, roundTrip: true },
    });
    await service.duplicateReservation({ id: 'r2' }, 6000);
    expect(api.post.mock.calls[1][1]).toMatchObject({ roundTrip: null, reservation: { day: 6000, duplication: { originId: 'r2', roundTrip: false } } });
  });
});
