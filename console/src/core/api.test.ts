import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const session = vi.hoisted(() => ({ getIdToken: vi.fn(), signOutSession: vi.fn() }));
vi.mock('./session', () => session);
vi.mock('./settings', () => ({ settings: { companyApiBaseUrl: ' http://127.0.0.1:9/api ' } }));

const { api, ApiError, buildApiUrl, extractErrorMessage } = await import('./api');

function reply(status: number, body = '') {
  return new Response(body === '' ? null : body, { status });
}

describe('buildApiUrl', () => {
  it.each([
    ['drivers', 'http://h.test/api/drivers'],
    ['///drivers', 'http://h.test/api/drivers'],
    ['/clients/c1', 'http://h.test/api/clients/c1'],
  ])('%s → %s', (path, url) => {
    expect(buildApiUrl('http://h.test/api/', path).href).toBe(url);
  });

  it('keeps zero, drops empty text and null, joins lists, lets a later name win', () => {
    const url = buildApiUrl('http://h.test/api/', 'x', { empty: '', name: 'a b', zero: 0, gone: null, ids: ['a', 'b'] });
    expect(url.search).toBe('?name=a+b&zero=0&ids=a%2Cb');
  });
});

describe('extractErrorMessage', () => {
  it.each([
    [{ error: 'Bad input' }, 400, 'Bad input'],
    [{ message: '', error: 'From error' }, 400, 'From error'],
    [{ message: '', detail: 'From detail' }, 422, 'From detail'],
    [{ message: '   ', error: 'ignored' }, 400, 'Request failed (400).'],
    [{ error: { code: 'x' } }, 409, 'Request failed (409).'],
    ['Not here', 404, 'Not here'],
    [null, 500, 'Request failed (500).'],
  ])('%j with %i → %s', (data, status, message) => {
    expect(extractErrorMessage(data, status)).toBe(message);
  });
});

describe('api requests', () => {
  const fetchMock = vi.fn();

  beforeEach(() => {
    vi.stubGlobal('fetch', fetchMock);
    vi.spyOn(console, 'info').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    session.getIdToken.mockImplementation(async (force: boolean) => (force ? 'fresh' : 'cached'));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    fetchMock.mockReset();
    session.signOutSession.mockReset();
  });

  it('sends the bearer token, JSON headers and the body, and parses the answer', async () => {
    fetchMock.mockResolvedValue(reply(200, '{"ok":true}'));
    await expect(api.post('/reservation/create', { a: 1 })).resolves.toEqual({ ok: true });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(String(url)).toBe('http://127.0.0.1:9/api/reservation/create');
    expect(init).toMatchObject({
      method: 'POST',
      body: '{"a":1}',
      headers: { Authorization: 'Bearer cached', Accept: 'application/json', 'Content-Type': 'application/json' },
    });
  });

  it('sends no body and no content type without a body, but the JSON null for null', async () => {
    fetchMock.mockResolvedValue(reply(200));
    await expect(api.post('ping')).resolves.toBeNull();
    expect(fetchMock.mock.calls[0]![1].body).toBeUndefined();
    expect(fetchMock.mock.calls[0]![1].headers['Content-Type']).toBeUndefined();
    await api.post('ping', null);
    expect(fetchMock.mock.calls[1]![1]).toMatchObject({ body: 'null', headers: { 'Content-Type': 'application/json' } });
  });

  it('returns a non-JSON body as text', async () => {
    fetchMock.mockResolvedValue(reply(200, 'plain'));
    await expect(api.get('text')).resolves.toBe('plain');
  });

  it('retries once with a fresh token after a 401', async () => {
    fetchMock.mockResolvedValueOnce(reply(401, '{"error":"expired"}')).mockResolvedValueOnce(reply(200, '[1]'));
    await expect(api.get('drivers', { ownerUid: 'u1' })).resolves.toEqual([1]);
    expect(fetchMock.mock.calls[1]![1].headers.Authorization).toBe('Bearer fresh');
    const requestLines = vi.mocked(console.info).mock.calls.filter(([line]) => line === '[company-api] request');
    expect(requestLines.map(([, detail]) => (detail as { forceRefresh: boolean }).forceRefresh)).toEqual([false, true]);
    expect(session.signOutSession).not.toHaveBeenCalled();
  });

  it('signs out after a second 401', async () => {
    fetchMock.mockImplementation(async () => reply(401, '{"message":"Token revoked"}'));
    const failure = await api.get('drivers').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ name: 'ApiError', status: 401, message: 'Token revoked' });
    expect(session.signOutSession).toHaveBeenCalledTimes(1);
  });

  it('fails with ApiError and logs the status and message, never the body', async () => {
    fetchMock.mockResolvedValue(reply(400, '{"error":"Card declined","card":"4242"}'));
    await expect(api.put('payments/x', {})).rejects.toMatchObject({ status: 400, message: 'Card declined', data: { error: 'Card declined', card: '4242' } });
    const logged = JSON.stringify(vi.mocked(console.error).mock.calls);
    expect(logged).toContain('Card declined');
    expect(logged).not.toContain('4242');
  });

  it('passes a network failure on unchanged', async () => {
    const offline = new TypeError('Failed to fetch');
    fetchMock.mockRejectedValue(offline);
    await expect(api.delete('x')).rejects.toBe(offline);
    expect(console.error).toHaveBeenCalledWith('[company-api] network failure', expect.objectContaining({ error: offline }));
  });

  it('fails before any request when nobody is signed in', async () => {
    session.getIdToken.mockRejectedValue(new Error('Authentication required.'));
    await expect(api.get('drivers')).rejects.toThrow('Authentication required.');
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('downloads raw bytes with only the authorization header', async () => {
    fetchMock.mockResolvedValue(new Response('a,b', { status: 200, headers: { 'Content-Type': 'text/csv' } }));
    const download = await api.blob('export', { month: '2026-01' });
    expect(await download.data.text()).toBe('a,b');
    expect(download.headers.get('content-type')).toBe('text/csv');
    expect(fetchMock.mock.calls[0]![1]).toEqual({ headers: { Authorization: 'Bearer cached' } });
  });
});
