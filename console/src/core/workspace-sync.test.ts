import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';

const session = vi.hoisted(() => ({ sessionStore: null as unknown as { user: { uid: string } | null } }));
vi.mock('./session', async () => {
  const { reactive: makeReactive } = await import('vue');
  session.sessionStore = makeReactive({ user: { uid: 'u1' } });
  return session;
});

const { queueWorkspaceSync, dismissWorkspaceSync, workspaceSync } = await import('./workspace-sync');
const { setPageContext, clearPageContext, pageContext } = await import('./page-context');

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((ok, fail) => { resolve = ok; reject = fail; });
  return { promise, resolve, reject };
}

describe('workspace sync', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    dismissWorkspaceSync();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('starts the task only after the caller has returned', async () => {
    const task = vi.fn(async () => 1);
    const done = queueWorkspaceSync(task, { label: 'Reservation' });
    expect(task).not.toHaveBeenCalled();
    expect(workspaceSync).toMatchObject({ pending: 1, phase: 'syncing', lastLabel: 'Reservation' });
    await done;
    expect(task).toHaveBeenCalledOnce();
  });

  it('shows synced, then idle 2200 ms later unless a new save starts', async () => {
    const onSuccess = vi.fn();
    await queueWorkspaceSync(async () => 'saved', { onSuccess });
    expect(onSuccess).toHaveBeenCalledWith('saved');
    expect(workspaceSync.phase).toBe('synced');
    vi.advanceTimersByTime(2199);
    expect(workspaceSync.phase).toBe('synced');
    vi.advanceTimersByTime(1);
    expect(workspaceSync).toMatchObject({ phase: 'idle', lastLabel: '' });

    await queueWorkspaceSync(async () => 1);
    vi.advanceTimersByTime(2000);
    const second = deferred();
    const running = queueWorkspaceSync(() => second.promise);
    vi.advanceTimersByTime(5000);
    expect(workspaceSync.phase).toBe('syncing');
    second.resolve();
    await running;
    expect(workspaceSync.phase).toBe('synced');
  });

  it('keeps syncing until both saves end, then reports the first failure', async () => {
    const first = deferred();
    const second = deferred();
    const onError = vi.fn();
    const a = queueWorkspaceSync(() => first.promise, { onError });
    const b = queueWorkspaceSync(() => second.promise);
    expect(workspaceSync.pending).toBe(2);
    first.reject(new Error('Payment failed'));
    await a;
    expect(workspaceSync.phase).toBe('syncing');
    expect(onError).toHaveBeenCalledWith(expect.any(Error), 'Payment failed');
    second.resolve();
    await b;
    expect(workspaceSync).toMatchObject({ pending: 0, phase: 'error', lastError: 'Payment failed' });
    expect(console.error).toHaveBeenCalledWith('Workspace synchronization failed', expect.any(Error));
  });

  it.each([
    ['a non-error value without failureMessage', 'nope', undefined, 'Workspace synchronization failed.'],
    ['a non-error value with failureMessage', 'nope', 'Unable to save the client.', 'Unable to save the client.'],
    ['an error with an empty message', new Error(''), 'Unable to save.', 'Unable to save.'],
  ])('%s', async (_name, failure, failureMessage, expected) => {
    await queueWorkspaceSync(() => Promise.reject(failure), { failureMessage });
    expect(workspaceSync.lastError).toBe(expected);
  });

  it('logs a failing onError as a reconciliation failure', async () => {
    await queueWorkspaceSync(() => Promise.reject(new Error('x')), { onError: () => { throw new Error('undo failed'); } });
    expect(console.error).toHaveBeenCalledWith('Workspace reconciliation failed', expect.any(Error));
  });

  it('ignores a dismissal while a save is in flight; a new save clears an old error', async () => {
    await queueWorkspaceSync(() => Promise.reject(new Error('old')));
    const running = deferred();
    const done = queueWorkspaceSync(() => running.promise);
    expect(workspaceSync.lastError).toBe('');
    dismissWorkspaceSync();
    expect(workspaceSync.phase).toBe('syncing');
    running.resolve();
    await done;
  });

  it('forgets saves of the previous user when the user changes', async () => {
    const running = deferred();
    const onSuccess = vi.fn();
    const onError = vi.fn();
    const done = queueWorkspaceSync(() => running.promise, { onSuccess, onError });
    session.sessionStore.user = null;
    await nextTick();
    expect(workspaceSync).toMatchObject({ pending: 0, phase: 'idle' });
    running.reject(new Error('late'));
    await done;
    expect(workspaceSync).toMatchObject({ pending: 0, phase: 'idle', lastError: '' });
    expect(onError).not.toHaveBeenCalled();
    expect(onSuccess).not.toHaveBeenCalled();
    session.sessionStore.user = { uid: 'u1' };
  });
});

describe('page context', () => {
  it('clears only the context of the given path', () => {
    setPageContext('/b', 'Reservation 42');
    clearPageContext('/a');
    expect({ ...pageContext }).toEqual({ path: '/b', detailLabel: 'Reservation 42' });
    clearPageContext('/b');
    expect({ ...pageContext }).toEqual({ path: '', detailLabel: '' });
    setPageContext('/c', 'X');
    clearPageContext();
    expect(pageContext.path).toBe('');
  });
});
