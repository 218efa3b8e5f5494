/**
 * The one WebSocket a client keeps to the local backend for live listeners.
 * It authenticates with the current ID token, re-authenticates after every
 * refresh, and after a drop reconnects with backoff and subscribes every
 * target again; targets turn the fresh complete answers into deltas.
 */
import type { PlatformError, Unsubscribe } from '../types';
import { platformError } from '../values';
import type { LocalAuth } from './auth';
import type { WireQuery } from './wire';

/** The part of the browser WebSocket this module uses (the `ws` package fits too). */
export interface WebSocketLike {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export type WebSocketFactory = (url: string) => WebSocketLike;

export type ListenRequest = { document: string } | { query: WireQuery };

export interface ListenTarget {
  request: ListenRequest;
  /** A `snapshot` message of this target. */
  onSnapshot(message: Record<string, unknown>): void;
  /** The target has ended; no further calls follow. */
  onError(error: PlatformError): void;
}

export interface ListenHub {
  listen(target: ListenTarget): Unsubscribe;
}

const firstRetryMs = 250;
const lastRetryMs = 10_000;
const openState = 1;

export function listenUrl(baseUrl: string): string {
  return `${baseUrl.replace(/^http/, 'ws')}/db/v1/listen`;
}

export function createListenHub(baseUrl: string, auth: LocalAuth, connect: WebSocketFactory): ListenHub {
  const targets = new Map<number, ListenTarget>();
  let nextId = 1;
  let socket: WebSocketLike | null = null;
  let ready = false;
  let connecting = false;
  let failures = 0;
  let refreshNextToken = false;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let stopTokenWatch: Unsubscribe | null = null;
  /** The account the open socket was authenticated as. */
  let socketUid: string | null = null;

  function send(message: object): void {
    if (socket?.readyState === openState) socket.send(JSON.stringify(message));
  }

  function subscribe(id: number, target: ListenTarget): void {
    send({ type: 'listen', id, ...target.request });
  }

  function failAll(error: PlatformError): void {
    const ended = [...targets.values()];
    targets.clear();
    disconnect();
    for (const target of ended) target.onError(error);
  }

  function disconnect(): void {
    clearTimeout(retryTimer);
    retryTimer = undefined;
    stopTokenWatch?.();
    stopTokenWatch = null;
    const closing = socket;
    socket = null;
    ready = false;
    closing?.close(1000, 'no listeners');
  }

  function scheduleReconnect(): void {
    if (targets.size === 0 || retryTimer !== undefined) return;
    const delay = Math.min(lastRetryMs, firstRetryMs * 2 ** failures);
    failures += 1;
    retryTimer = setTimeout(() => {
      retryTimer = undefined;
      void open();
    }, delay);
  }

  function onMessage(raw: unknown): void {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(typeof raw === 'string' ? raw : String(raw)) as Record<string, unknown>;
    } catch {
      return;
    }
    const id = typeof message.id === 'number' ? message.id : undefined;
    switch (message.type) {
      case 'ready':
        // Also the answer to a re-authentication, when everything is subscribed already.
        if (!ready) {
          ready = true;
          failures = 0;
          for (const [targetId, target] of targets) subscribe(targetId, target);
        }
        return;
      case 'snapshot':
        if (id !== undefined) targets.get(id)?.onSnapshot(message);
        return;
      case 'error': {
        const error = platformError(String(message.error ?? 'unknown'), String(message.message ?? 'The listener failed.'));
        if (id === undefined) {
          // The connection itself was refused; the backend closes it next.
          if (error.code === 'unauthenticated') refreshNextToken = true;
          return;
        }
        if (error.code === 'unauthenticated' && targets.has(id)) {
          // The token lapsed (a machine waking from sleep): reconnect with a fresh one and
          // subscribe again; the targets turn the fresh answers into deltas.
          refreshNextToken = true;
          socket?.close(4001, 'token expired');
          return;
        }
        const target = targets.get(id);
        targets.delete(id);
        target?.onError(error);
        if (targets.size === 0) disconnect();
        return;
      }
    }
  }

  async function open(): Promise<void> {
    if (socket || connecting || targets.size === 0) return;
    connecting = true;
    let token: string | null;
    try {
      token = await auth.token(refreshNextToken);
      refreshNextToken = false;
    } catch (err) {
      connecting = false;
      const code = (err as PlatformError).code;
      if (code === 'auth/network-request-failed') scheduleReconnect();
      else failAll(platformError('unauthenticated', 'Authentication required.'));
      return;
    }
    connecting = false;
    if (!token) {
      failAll(platformError('unauthenticated', 'Authentication required.'));
      return;
    }
    if (socket || targets.size === 0) return;
    const current = connect(listenUrl(baseUrl));
    socket = current;
    socketUid = auth.currentUser()?.uid ?? null;
    current.onopen = () => {
      if (socket === current) current.send(JSON.stringify({ type: 'auth', token }));
    };
    current.onmessage = (event) => {
      if (socket === current) onMessage(event.data);
    };
    current.onerror = () => undefined;
    current.onclose = () => {
      if (socket !== current) return;
      socket = null;
      ready = false;
      scheduleReconnect();
    };
    stopTokenWatch ??= auth.onIdTokenChanged((fresh) => {
      // Listeners belong to the account that opened them (the backend drops them on an account change).
      if (fresh === null) failAll(platformError('unauthenticated', 'Signed out.'));
      else if (auth.currentUser()?.uid !== socketUid) failAll(platformError('permission-denied', 'The signed-in account changed.'));
      else if (ready) send({ type: 'auth', token: fresh });
    });
  }

  return {
    listen(target) {
      const id = nextId++;
      targets.set(id, target);
      if (ready) subscribe(id, target);
      else void open();
      return () => {
        if (!targets.delete(id)) return;
        if (ready) send({ type: 'unlisten', id });
        if (targets.size === 0) disconnect();
      };
    },
  };
}
