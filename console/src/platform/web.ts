/** The parts of the platform every adapter shares: plain HTTP and the desktop host's bridge. */
import type { HostBridge, HostService, HttpService } from './types';

declare global {
  interface Window {
    __TESSARO_HOST__?: HostBridge;
  }
}

/** Calls the global `fetch` at request time, so a replaced global (tests) is honoured. */
export function createWebHttp(fetchImpl: typeof fetch = (...args) => fetch(...args)): HttpService {
  return { fetch: (url, init) => fetchImpl(url, init) };
}

/** The host rejects with its message as bare text; callers get an Error like every other platform call. */
function asError(failure: unknown): unknown {
  return typeof failure === 'string' ? new Error(failure) : failure;
}

export function createDesktopHost(): HostService {
  return {
    bridge() {
      const host = typeof window === 'undefined' ? null : window.__TESSARO_HOST__ ?? null;
      if (!host) return null;
      return {
        invoke: (...args: Parameters<HostBridge['invoke']>) =>
          host.invoke(...args).catch((failure: unknown) => Promise.reject(asError(failure))),
      };
    },
  };
}
