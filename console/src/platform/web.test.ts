import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDesktopHost, createWebHttp } from './web';

afterEach(() => {
  delete window.__TESSARO_HOST__;
  vi.unstubAllGlobals();
});

describe('desktop host port', () => {
  it('is absent in an ordinary browser and read again on every call', () => {
    const host = createDesktopHost();
    expect(host.bridge()).toBeNull();
    window.__TESSARO_HOST__ = { invoke: async () => 'ok' };
    expect(host.bridge()).not.toBeNull();
  });

  it.each([
    ['bare text becomes an Error with that message', 'signature mismatch', (e: unknown) => e instanceof Error && e.message === 'signature mismatch'],
    ['an Error passes unchanged', new Error('denied'), (e: unknown) => e instanceof Error && e.message === 'denied'],
  ])('a rejection: %s', async (_name, rejection, check) => {
    const invoke = vi.fn(() => Promise.reject(rejection));
    window.__TESSARO_HOST__ = { invoke };
    const onEvent = () => {};
    const failure = await createDesktopHost().bridge()!.invoke('plugin:updater|check', { rid: 1 }, onEvent).catch((e: unknown) => e);
    expect(check(failure)).toBe(true);
    expect(invoke).toHaveBeenCalledWith('plugin:updater|check', { rid: 1 }, onEvent);
  });
});

describe('http port', () => {
  it('uses the global fetch of the moment of the request', async () => {
    const http = createWebHttp();
    const fetchMock = vi.fn(async () => new Response('late'));
    vi.stubGlobal('fetch', fetchMock);
    expect(await (await http.fetch('http://127.0.0.1:9/x', { method: 'POST' })).text()).toBe('late');
    expect(fetchMock).toHaveBeenCalledWith('http://127.0.0.1:9/x', { method: 'POST' });
  });
});
