/**
 * Sign-in session against the local backend: ID token plus refresh token,
 * refreshed when close to expiry, kept in local storage across restarts.
 */
import type { AuthService, AuthUser, IdTokenResult, Unsubscribe } from '../types';
import { isPlatformError, platformError } from '../values';
import type { LocalHttp, TokenSource } from './http';
import { decodeJwtClaims } from './jwt';

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface LocalAuth extends AuthService {
  /** For authenticated requests: the current token, refreshed when needed. */
  readonly token: TokenSource;
  /** Every new ID token, and null on sign-out (the listen socket re-authenticates with it). */
  onIdTokenChanged(listener: (token: string | null) => void): Unsubscribe;
}

interface Session {
  user: AuthUser;
  refreshToken: string;
  idToken: string | null;
  /** Epoch milliseconds. */
  expiresAt: number;
}

interface TokenAnswer {
  idToken: string;
  refreshToken: string;
  expiresIn: number;
}

export const sessionStorageKey = 'tessaro-company-session';
/** Tokens this close to expiry are replaced before use. */
const refreshMarginMs = 5 * 60 * 1000;

function toUser(raw: Partial<AuthUser> & { uid: string }): AuthUser {
  return {
    uid: raw.uid,
    email: raw.email ?? null,
    emailVerified: raw.emailVerified === true,
    displayName: raw.displayName ?? null,
    phoneNumber: raw.phoneNumber ?? null,
  };
}

function readStored(store: KeyValueStore | null): Session | null {
  try {
    const raw = store?.getItem(sessionStorageKey);
    if (!raw) return null;
    const saved = JSON.parse(raw) as { refreshToken?: unknown; user?: { uid?: unknown } };
    if (typeof saved.refreshToken !== 'string' || typeof saved.user?.uid !== 'string') return null;
    return { user: toUser(saved.user as AuthUser), refreshToken: saved.refreshToken, idToken: null, expiresAt: 0 };
  } catch {
    return null;
  }
}

export function createLocalAuth(http: LocalHttp, store: KeyValueStore | null, now: () => number = Date.now): LocalAuth {
  let session = readStored(store);
  let refreshing: Promise<string> | null = null;
  let proactiveTimer: ReturnType<typeof setTimeout> | undefined;
  const stateListeners = new Set<(user: AuthUser | null) => void>();
  const tokenListeners = new Set<(token: string | null) => void>();

  function persist(): void {
    try {
      if (session) store?.setItem(sessionStorageKey, JSON.stringify({ refreshToken: session.refreshToken, user: session.user }));
      else store?.removeItem(sessionStorageKey);
    } catch {
      // Storage full or unavailable: the session still works until the window closes.
    }
  }

  function announceToken(): void {
    const token = session?.idToken ?? null;
    for (const listener of [...tokenListeners]) listener(token);
    scheduleProactiveRefresh();
  }

  function announceState(): void {
    const user = session?.user ?? null;
    for (const listener of [...stateListeners]) listener(user);
  }

  // While a live connection depends on the token, renew it before it lapses.
  function scheduleProactiveRefresh(): void {
    clearTimeout(proactiveTimer);
    proactiveTimer = undefined;
    if (!session?.idToken || tokenListeners.size === 0) return;
    const delay = Math.max(0, session.expiresAt - refreshMarginMs - now()) + 1000;
    proactiveTimer = setTimeout(() => void token(false).catch(() => undefined), delay);
  }

  function accept(answer: TokenAnswer, user: AuthUser): void {
    session = {
      user,
      refreshToken: answer.refreshToken,
      idToken: answer.idToken,
      expiresAt: now() + answer.expiresIn * 1000,
    };
    persist();
  }

  function clear(): void {
    const had = session !== null;
    session = null;
    refreshing = null;
    persist();
    if (had) {
      announceToken();
      announceState();
    }
  }

  function refresh(): Promise<string> {
    if (refreshing) return refreshing;
    const current = session;
    if (!current) return Promise.reject(platformError('auth/no-current-user', 'No user is signed in.'));
    const pending = http
      .json<TokenAnswer>('POST', '/auth/v1/refresh', {
        body: { refreshToken: current.refreshToken },
        networkCode: 'auth/network-request-failed',
      })
      .then(
        (answer) => {
          if (session !== current) throw platformError('auth/user-token-expired', 'The session ended during a token refresh.');
          accept(answer, current.user);
          announceToken();
          return answer.idToken;
        },
        (err: unknown) => {
          // A revoked or unknown refresh token ends the session; a network failure keeps it.
          if (session === current && isPlatformError(err) && err.code !== 'auth/network-request-failed') clear();
          throw err;
        },
      )
      .finally(() => {
        if (refreshing === pending) refreshing = null;
      });
    refreshing = pending;
    return pending;
  }

  async function token(forceRefresh: boolean): Promise<string | null> {
    if (!session) return null;
    if (forceRefresh || !session.idToken || session.expiresAt - now() < refreshMarginMs) return refresh();
    return session.idToken;
  }

  return {
    token,

    onIdTokenChanged(listener) {
      tokenListeners.add(listener);
      scheduleProactiveRefresh();
      return () => {
        tokenListeners.delete(listener);
        scheduleProactiveRefresh();
      };
    },

    onAuthStateChanged(next, error) {
      let active = true;
      const listener = (user: AuthUser | null) => {
        if (!active) return;
        try {
          next(user);
        } catch (err) {
          error?.(err instanceof Error ? err : new Error(String(err)));
        }
      };
      // The stored session is already known; report it asynchronously, as the cloud SDK does.
      queueMicrotask(() => listener(session?.user ?? null));
      stateListeners.add(listener);
      return () => {
        active = false;
        stateListeners.delete(listener);
      };
    },

    currentUser: () => session?.user ?? null,

    async signIn(email, password) {
      const answer = await http.json<TokenAnswer & { user: AuthUser }>('POST', '/auth/v1/sign-in', {
        body: { email, password },
        networkCode: 'auth/network-request-failed',
      });
      const user = toUser(answer.user);
      refreshing = null;
      accept(answer, user);
      announceToken();
      announceState();
      return user;
    },

    async signOut() {
      const ending = session;
      if (!ending) return;
      clear();
      try {
        await http.send('POST', '/auth/v1/sign-out', { body: { refreshToken: ending.refreshToken } });
      } catch {
        // Signed out here regardless; an unreachable backend lets the token lapse on its own.
      }
    },

    async sendPasswordReset(email) {
      await http.send('POST', '/auth/v1/reset', { body: { email }, networkCode: 'auth/network-request-failed' });
    },

    getIdToken: (forceRefresh = false) => token(forceRefresh),

    async getIdTokenResult(forceRefresh = false): Promise<IdTokenResult | null> {
      const current = await token(forceRefresh);
      if (!current) return null;
      const claims = decodeJwtClaims(current);
      const exp = typeof claims.exp === 'number' ? claims.exp * 1000 : (session?.expiresAt ?? now());
      return { token: current, claims, expirationTime: new Date(exp).toISOString() };
    },
  };
}
