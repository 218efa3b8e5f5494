/**
 * The one company API client. Every call carries the signed-in user's ID token;
 * a 401 is retried once with a fresh token, and a second 401 signs the user out.
 * Requests travel through the platform's HTTP transport.
 */
import { platform } from '@/platform';
import { settings } from './settings';
import { getIdToken, signOutSession } from './session';

export type QueryValue = string | number | boolean | null | undefined | readonly unknown[];
export type ApiQuery = Record<string, QueryValue>;

export interface ApiRequestOptions {
  headers?: Record<string, string>;
}

export interface ApiDownload {
  data: Blob;
  headers: Headers;
}

/** The error of every failed company API response. */
export class ApiError extends Error {
  readonly status: number;
  readonly data: unknown;

  constructor(message: string, status: number, data: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.data = data;
  }
}

function baseUrl(): string {
  const base = settings.companyApiBaseUrl.trim();
  return base.endsWith('/') ? base : `${base}/`;
}

/** Resolves `path` (leading slashes ignored) against the base and adds the non-empty query entries. */
export function buildApiUrl(base: string, path: string, query?: ApiQuery): URL {
  const root = base.endsWith('/') ? base : `${base}/`;
  const url = new URL(path.replace(/^\/+/, ''), root);
  for (const [name, value] of Object.entries(query ?? {})) {
    if (value === undefined || value === null || value === '') continue;
    url.searchParams.set(name, Array.isArray(value) ? value.join(',') : String(value));
  }
  return url;
}

/** Parsed JSON when the body is JSON, the raw text when not, null when empty. */
export function parseBody(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

function isPresent(value: unknown): boolean {
  return value !== undefined && value !== null && value !== '';
}

/** The message of a failed response: message, error or detail of a record, a text body, else the status. */
export function extractErrorMessage(data: unknown, status: number): string {
  if (data !== null && typeof data === 'object' && !Array.isArray(data)) {
    const record = data as Record<string, unknown>;
    const first = ['message', 'error', 'detail'].map((key) => record[key]).find(isPresent);
    if (typeof first === 'string' && first.trim() !== '') return first;
  } else if (typeof data === 'string' && data.trim() !== '') {
    return data;
  }
  return `Request failed (${status}).`;
}

function endpointOf(url: URL): string {
  return `${url.origin}${url.pathname}`;
}

async function signOutAfterRefusal(): Promise<void> {
  try {
    await signOutSession();
  } catch {
    // The refusal is what the caller needs to hear about; a failed sign-out changes nothing for it.
  }
}

interface JsonRequest {
  method: string;
  path: string;
  query?: ApiQuery;
  hasBody: boolean;
  body?: unknown;
  headers?: Record<string, string>;
}

async function sendJson(request: JsonRequest, forceRefresh: boolean): Promise<unknown> {
  const token = await getIdToken(forceRefresh);
  const headers: Record<string, string> = { ...(request.headers ?? {}) };
  headers.Authorization = `Bearer ${token}`;
  headers.Accept = 'application/json';
  const hasContentType = Object.keys(headers).some((name) => name.toLowerCase() === 'content-type');
  if (request.hasBody && !hasContentType) headers['Content-Type'] = 'application/json';

  const url = buildApiUrl(baseUrl(), request.path, request.query);
  const method = request.method.toUpperCase();
  const endpoint = endpointOf(url);
  console.info('[company-api] request', { method, endpoint, forceRefresh });

  let response: Response;
  try {
    response = await platform.http.fetch(url, {
      method,
      headers,
      body: request.hasBody ? JSON.stringify(request.body) : undefined,
    });
  } catch (failure) {
    console.error('[company-api] network failure', { method, endpoint, error: failure });
    throw failure;
  }
  console.info('[company-api] response', { method, endpoint, status: response.status, ok: response.ok });
  const data = parseBody(await response.text());

  if (response.status === 401 && !forceRefresh) return sendJson(request, true);
  if (!response.ok) {
    const message = extractErrorMessage(data, response.status);
    // Only the status and the extracted message are logged: response bodies may carry
    // personal or payment details that have no place in a log.
    console.error('[company-api] request failed', { method, endpoint, status: response.status, message });
    if (response.status === 401) await signOutAfterRefusal();
    throw new ApiError(message, response.status, data);
  }
  return data;
}

async function sendDownload(path: string, query: ApiQuery | undefined, forceRefresh: boolean): Promise<ApiDownload> {
  const token = await getIdToken(forceRefresh);
  const response = await platform.http.fetch(buildApiUrl(baseUrl(), path, query), { headers: { Authorization: `Bearer ${token}` } });
  if (response.status === 401 && !forceRefresh) return sendDownload(path, query, true);
  if (!response.ok) {
    const data = parseBody(await response.text());
    if (response.status === 401) await signOutAfterRefusal();
    throw new ApiError(extractErrorMessage(data, response.status), response.status, data);
  }
  return { data: await response.blob(), headers: response.headers };
}

function withBody(method: string, path: string, body: unknown, options?: ApiRequestOptions): Promise<unknown> {
  // `post(path)` sends no body; `post(path, null)` sends the JSON text null.
  return sendJson({ method, path, hasBody: body !== undefined, body, headers: options?.headers }, false);
}

export const api = {
  get(path: string, query?: ApiQuery, options?: ApiRequestOptions): Promise<unknown> {
    return sendJson({ method: 'GET', path, query, hasBody: false, headers: options?.headers }, false);
  },
  post(path: string, body?: unknown, options?: ApiRequestOptions): Promise<unknown> {
    return withBody('POST', path, body, options);
  },
  put(path: string, body?: unknown, options?: ApiRequestOptions): Promise<unknown> {
    return withBody('PUT', path, body, options);
  },
  patch(path: string, body?: unknown, options?: ApiRequestOptions): Promise<unknown> {
    return withBody('PATCH', path, body, options);
  },
  delete(path: string, body?: unknown, options?: ApiRequestOptions): Promise<unknown> {
    return withBody('DELETE', path, body, options);
  },
  blob(path: string, query?: ApiQuery): Promise<ApiDownload> {
    return sendDownload(path, query, false);
  },
};
