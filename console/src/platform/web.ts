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

export function createDesktopHost(): HostService {
  return { bridge: () => (typeof window === 'undefined' ? null : window.__TESSARO_HOST__ ?? null) };
}
