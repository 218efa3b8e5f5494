// @vitest-environment node
// The read marks the bell and the notifications screen write, against a real backend's access rules.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WebSocket } from 'ws';
import type { Platform } from '@/platform/types';
import { createLocalPlatform } from '@/platform/local';
import type { WebSocketLike } from '@/platform/local/listen';
import { backendAvailable, demo, startTestBackend, type TestBackend } from '@/platform/local/test-backend';
import { stampChange } from './notifications';

describe.skipIf(!backendAvailable)('notification read marks on tessaro-backend', { timeout: 20_000 }, () => {
  let backend: TestBackend;
  let p: Platform;
  let uid: string;

  beforeAll(async () => {
    backend = await startTestBackend();
    const store = new Map<string, string>();
    p = createLocalPlatform({
      baseUrl: backend.url,
      storage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => void store.set(k, v), removeItem: (k) => void store.delete(k) },
      webSocket: (url) => new WebSocket(url) as unknown as WebSocketLike,
    });
    uid = (await p.auth.signIn(demo.admin, demo.password)).uid;
  }, 30_000);

  afterAll(async () => {
    await p?.auth.signOut().catch(() => undefined);
    await backend?.dispose();
  });

  it('takes the marks the bell and the notifications screen write, and no other field', async () => {
    const path = `users/${uid}/notifications/notification-1`;
    await p.documents.update(path, stampChange({ readed: true }));
    await p.documents.batch().update(path, stampChange({ dismissed: true })).commit();
    expect((await p.documents.get(path)).data()).toMatchObject({ readed: true, dismissed: true, readed_at: expect.any(String) });
    await expect(p.documents.update(path, { message: 'Forged' })).rejects.toMatchObject({ code: 'permission-denied' });
  });
});
