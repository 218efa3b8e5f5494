import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { QuerySnapshot, QuerySpec } from '@/platform/types';

const session = vi.hoisted(() => ({ state: null as unknown as { user: { uid: string; email: string } | null } }));
const apiGet = vi.hoisted(() => vi.fn());
const listeners = vi.hoisted(() => [] as Array<{ query: QuerySpec; next: (snap: QuerySnapshot) => void; error?: (e: Error) => void; active: boolean }>);

vi.mock('@/core/session', async () => {
  const { reactive: make } = await import('vue');
  session.state = make({ user: null });
  return { sessionStore: session.state, waitForAuthReady: () => Promise.resolve() };
});
vi.mock('@/core/api', () => ({ api: { get: apiGet } }));
vi.mock('@/platform', () => ({
  platform: {
    documents: {
      onQuery: (query: QuerySpec, next: (snap: QuerySnapshot) => void, error?: (e: Error) => void) => {
        const listener = { query, next, error, active: true };
        listeners.push(listener);
        return () => { listener.active = false; };
      },
    },
  },
}));

const store = await import('./live-locations');
const { liveLocations, loadLiveLocations, resetLiveLocations, isTransientAuthFailure, withTransientRetry, liveLocationMessages } = store;

function changes(count: number): QuerySnapshot {
  const docChanges = Array.from({ length: count }, () => ({ type: 'added' as const, doc: { id: 'x', path: 'x', exists: true, data: () => ({}) }, oldIndex: -1, newIndex: 0 }));
  return { docs: [], docChanges, size: 0, empty: true };
}

const flush = async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); };
const signIn = (uid: string) => { session.state.user = { uid, email: `${uid}@fleet.test` }; };
const active = () => listeners.filter((l) => l.active);

beforeEach(() => {
  vi.useFakeTimers();
  apiGet.mockReset();
  apiGet.mockImplementation(async (_path: string, query: { ownerUid: string }) => ({ drivers: [{ uid: `${query.ownerUid}-d1` }] }));
  listeners.length = 0;
  session.state.user = null;
  resetLiveLocations();
});
afterEach(() => { resetLiveLocations(); vi.useRealTimers(); });

describe('transient authentication failures', () => {
  it.each([
    ['16 UNAUTHENTICATED: token expired', true],
    ['code 16 ... unauthenticated later', true],
    ['UNAUTHENTICATED 16', false],
    ['Mint used too late', true],
    ['policy rpcsecuritypolicy refused', true],
    ['missing Security-Context-From-Creds', true],
    ['500 Internal', false],
  ])('%s → %s', (message, expected) => {
    expect(isTransientAuthFailure(new Error(message))).toBe(expected);
  });

  it('repeats once after 400 ms, then gives the fixed text', async () => {
    const request = vi.fn(async () => { throw new Error('16 UNAUTHENTICATED'); });
    const outcome = withTransientRetry(request).catch((e: Error) => e.message);
    await flush();
    expect(request).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(399);
    expect(request).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe(liveLocationMessages.transient);
    expect(request).toHaveBeenCalledTimes(2);
  });

  it('succeeds on the retry; other failures are not repeated', async () => {
    const flaky = vi.fn().mockRejectedValueOnce(new Error('Mint used too late')).mockResolvedValueOnce('ok');
    const first = withTransientRetry(flaky);
    await vi.advanceTimersByTimeAsync(400);
    expect(await first).toBe('ok');
    const broken = vi.fn(async () => { throw new Error(''); });
    await expect(withTransientRetry(broken)).rejects.toThrow(liveLocationMessages.failed);
    expect(broken).toHaveBeenCalledTimes(1);
  });
});

describe('live locations store', () => {
  it('is shared: a second dashboard does not reload a ready store; force does', async () => {
    signIn('u1');
    await loadLiveLocations();
    expect(liveLocations).toMatchObject({ uid: 'u1', ready: true, loading: false, revision: expect.any(Number) });
    expect(liveLocations.drivers).toEqual([{ uid: 'u1-d1' }]);
    expect(apiGet).toHaveBeenCalledWith('drivers/live-locations', { ownerEmail: 'u1@fleet.test', ownerUid: 'u1' });
    await loadLiveLocations();
    expect(apiGet).toHaveBeenCalledTimes(1);
    const revision = liveLocations.revision;
    await loadLiveLocations(true);
    expect(apiGet).toHaveBeenCalledTimes(2);
    expect(liveLocations.revision).toBe(revision + 1);
  });

  it('shares one running load', async () => {
    signIn('u1');
    await Promise.all([loadLiveLocations(true), loadLiveLocations(true), loadLiveLocations()]);
    expect(apiGet).toHaveBeenCalledTimes(1);
  });

  it('is emptied on sign-out and on another user, and an answer for the old user is dropped', async () => {
    signIn('u1');
    await loadLiveLocations();
    session.state.user = null;
    expect(liveLocations).toMatchObject({ uid: '', ready: false, drivers: [], lastUpdatedAt: 0 });
    expect(active()).toEqual([]);

    let release: (value: unknown) => void = () => {};
    apiGet.mockImplementationOnce(() => new Promise((resolve) => { release = resolve; }));
    signIn('u1');
    const late = loadLiveLocations();
    await flush();
    signIn('u2');
    release({ drivers: [{ uid: 'u1-secret' }] });
    await late;
    expect(liveLocations.drivers).toEqual([]);
    await loadLiveLocations();
    expect(liveLocations).toMatchObject({ uid: 'u2', ready: true });
    expect(liveLocations.drivers).toEqual([{ uid: 'u2-d1' }]);
  });

  it('refreshes every five minutes and on a later linked-users change only, until reset', async () => {
    signIn('u1');
    await loadLiveLocations();
    await loadLiveLocations();
    expect(listeners).toHaveLength(1);
    expect(listeners[0].query.collection).toBe('users/u1/linked-users');
    listeners[0].next(changes(3));
    await flush();
    expect(apiGet).toHaveBeenCalledTimes(1);
    listeners[0].next(changes(0));
    await flush();
    expect(apiGet).toHaveBeenCalledTimes(1);
    listeners[0].next(changes(1));
    await flush();
    expect(apiGet).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    expect(apiGet).toHaveBeenCalledTimes(3);
    resetLiveLocations();
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(apiGet).toHaveBeenCalledTimes(3);
    expect(active()).toEqual([]);
  });

  it('reports failures and a stopped listener', async () => {
    signIn('u1');
    apiGet.mockRejectedValueOnce(new Error('Backend down'));
    await loadLiveLocations();
    expect(liveLocations).toMatchObject({ error: 'Backend down', ready: false, loading: false });
    listeners[0].error?.(new Error('permission-denied'));
    expect(liveLocations.error).toBe('Linked-driver listener stopped: permission-denied');
    apiGet.mockResolvedValueOnce({ drivers: 'not a list' });
    await loadLiveLocations();
    expect(liveLocations).toMatchObject({ ready: true, drivers: [], error: '' });
  });
});
