/** Requests to the local backend: bearer token, JSON bodies, `{error, message}` failures. */
import type { PlatformError } from '../types';
import { platformError } from '../values';

export type TokenSource = (forceRefresh: boolean) => Promise<string | null>;

export interface RequestOptions {
  /** JSON-encoded unless it is already a body (Blob, text…). */
  body?: unknown;
  headers?: Record<string, string>;
  /** Sends the signed-in user's token; a 401 is retried once with a fresh one. */
  token?: TokenSource;
  signal?: AbortSignal;
  /** Code of the error raised when the backend cannot be reached. */
  networkCode?: string;
}

export interface LocalHttp {
  readonly baseUrl: string;
  /** Resolves on a 2xx answer; anything else becomes a PlatformError. */
  send(method: string, path: string, options?: RequestOptions): Promise<Response>;
  json<T>(method: string, path: string, options?: RequestOptions): Promise<T>;
}

const codeByStatus: Record<number, string> = {
  400: 'invalid-argument',
  401: 'unauthenticated',
  403: 'permission-denied',
  404: 'not-found',
  409: 'aborted',
  413: 'resource-exhausted',
  429: 'resource-exhausted',
};

async function failure(response: Response): Promise<PlatformError> {
  let code = codeByStatus[response.status] ?? (response.status >= 500 ? 'internal' : 'unknown');
  let message = `The local backend answered ${response.status}.`;
  try {
    const body = (await response.json()) as { error?: unknown; message?: unknown };
    if (typeof body.error === 'string' && body.error) code = body.error;
    if (typeof body.message === 'string' && body.message) message = body.message;
  } catch {
    // Not JSON: keep the status-derived code.
  }
  return platformError(code, message);
}

function isBody(value: unknown): value is BodyInit {
  return typeof value === 'string' || value instanceof Blob || value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

export function createLocalHttp(baseUrl: string, fetchImpl: typeof fetch = (...args) => fetch(...args)): LocalHttp {
  const root = baseUrl.replace(/\/+$/, '');

  async function attempt(method: string, path: string, options: RequestOptions, forceToken: boolean): Promise<Response> {
    const headers: Record<string, string> = { ...options.headers };
    let body: BodyInit | undefined;
    if (options.body !== undefined) {
      if (isBody(options.body)) body = options.body;
      else {
        body = JSON.stringify(options.body);
        headers['Content-Type'] = 'application/json';
      }
    }
    if (options.token) {
      const token = await options.token(forceToken);
      if (!token) throw platformError('unauthenticated', 'Authentication required.');
      headers.Authorization = `Bearer ${token}`;
    }
    try {
      return await fetchImpl(`${root}${path}`, { method, headers, body, signal: options.signal });
    } catch (err) {
      if (options.signal?.aborted) throw err;
      throw platformError(options.networkCode ?? 'unavailable', 'The local backend could not be reached.');
    }
  }

  async function send(method: string, path: string, options: RequestOptions = {}): Promise<Response> {
    let response = await attempt(method, path, options, false);
    if (response.status === 401 && options.token) response = await attempt(method, path, options, true);
    if (!response.ok) throw await failure(response);
    return response;
  }

  return {
    baseUrl: root,
    send,
    async json<T>(method: string, path: string, options?: RequestOptions): Promise<T> {
      const response = await send(method, path, options);
      if (response.status === 204) return undefined as T;
      return (await response.json()) as T;
    },
  };
}
