/** The local adapter: the platform served by `tessaro-backend` on this machine. */
import type { Platform } from '../types';
import { createLocalAuth, type KeyValueStore } from './auth';
import { createLocalDocuments } from './documents';
import { createLocalFiles, defaultChunkBytes } from './files';
import { createLocalHttp } from './http';
import { createListenHub, type WebSocketFactory, type WebSocketLike } from './listen';
import { createLocalPayments } from './payments';
import { createDesktopHost, createWebHttp } from '../web';
import { createLocalMaps } from '../maps/local';
import { createLocalLicences } from '../licences';

export interface LocalPlatformOptions {
  baseUrl: string;
  /** Defaults to the window's local storage; null keeps the session in memory only. */
  storage?: KeyValueStore | null;
  /** Defaults to the global WebSocket. */
  webSocket?: WebSocketFactory;
  /** Defaults to the global fetch; used for the backend and the company API alike. */
  fetch?: typeof fetch;
  uploadChunkBytes?: number;
  /** Address of the map style; defaults to the backend's bundled one. */
  mapStyleUrl?: string;
}

function defaultStorage(): KeyValueStore | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function createLocalPlatform(options: LocalPlatformOptions): Platform {
  const http = createLocalHttp(options.baseUrl, options.fetch);
  const auth = createLocalAuth(http, options.storage === undefined ? defaultStorage() : options.storage);
  const connect: WebSocketFactory = options.webSocket ?? ((url) => new WebSocket(url) as unknown as WebSocketLike);
  const hub = createListenHub(http.baseUrl, auth, connect);
  return {
    mode: 'local',
    auth,
    documents: createLocalDocuments(http, auth.token, hub),
    files: createLocalFiles(http, auth.token, options.uploadChunkBytes ?? defaultChunkBytes),
    http: createWebHttp(options.fetch),
    host: createDesktopHost(),
    maps: createLocalMaps(http, auth.token, options.mapStyleUrl ?? `${http.baseUrl}/styles/liberty`),
    licences: createLocalLicences(http.baseUrl, auth.token, options.fetch),
    payments: createLocalPayments(http, auth.token),
  };
}
