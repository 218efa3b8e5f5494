// @vitest-environment node
// The resource repository against a real backend: the documents port and the company API with
// nothing faked between them, on the seeded demo company.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { WebSocket } from 'ws';
import type { Platform } from '@/platform/types';
import { createLocalPlatform } from '@/platform/local';
import type { WebSocketLike } from '@/platform/local/listen';
import { backendAvailable, demo, startTestBackend, type TestBackend } from '@/platform/local/test-backend';
import type * as Repository from './resource-repository';
import { getResourceDefinition, type ResourceDefinition } from './resources';

const live = vi.hoisted(() => ({ platform: null as unknown, url: '' }));
vi.mock('@/platform', () => ({
  get platform() {
    return live.platform;
  },
}));
vi.mock('@/core/settings', () => ({
  settings: {
    get companyApiBaseUrl() {
      return `${live.url}/api/`;
    },
  },
}));

const def = (key: string) => getResourceDefinition(key) as ResourceDefinition;

let backend: TestBackend;
let client: Platform;
let repo: typeof Repository;
let uid = '';
/** Commits sent, for counting batches. */
const commits: unknown[][] = [];

async function until(condition: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 10_000;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function stored(path: string): Promise<Record<string, unknown> | undefined> {
  return (await client.documents.get(`users/${uid}/${path}`)).data();
}

describe.skipIf(!backendAvailable)('resource repository on tessaro-backend', { timeout: 60_000 }, () => {
  beforeAll(async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    backend = await startTestBackend();
    live.url = backend.url;
    client = createLocalPlatform({
      baseUrl: backend.url,
      storage: null,
      webSocket: (url) => new WebSocket(url) as unknown as WebSocketLike,
      fetch: async (input, init) => {
        const url = new URL(input instanceof Request ? input.url : String(input));
        if (url.pathname === '/db/v1/commit') commits.push((JSON.parse(String(init?.body)) as { writes: unknown[] }).writes);
        return fetch(input, init);
      },
    });
    live.platform = client;
    vi.resetModules();
    const session = await import('@/core/session');
    repo = await import('./resource-repository');
    session.startSessionListener();
    uid = (await session.signInCompanyAdmin(demo.admin, demo.password)).uid;
  }, 60_000);

  afterAll(async () => {
    await backend?.dispose();
  });

  it('a generic save changes only definition fields: the rate sheet survives', async () => {
    const vehicleTypes = def('vehicleTypes');
    const record = await repo.getResource(uid, vehicleTypes, 'vt-sedan');
    const rates = record.rates;
    expect(rates).toBeTruthy();
    await repo.saveResource(uid, vehicleTypes, 'vt-sedan', record, {
      type: 'Executive Sedan XL', description: 'x', passengers: '4', luggage: '3', order: '1', base: 'sedan', visible: true, pictures: [],
    });
    const after = await stored('vehicle-types/vt-sedan');
    expect(after?.type).toBe('Executive Sedan XL');
    expect(after?.rates).toEqual(rates);
  });

  it('the first record of an empty ordered collection gets order 1, the next one 2', async () => {
    const fleet = def('fleet');
    const values = { name: 'Black Car', base: 'vt-sedan', passengers: '3', luggage: '2', 'mainInfo.plate': 'T1', __documentId: 'black car/1' };
    const first = await repo.saveResource(uid, fleet, '', null, values);
    expect(first).toBe('black-car-1');
    expect((await stored(`fleet/${first}`))?.order).toBe(1);
    const second = await repo.saveResource(uid, fleet, '', null, { ...values, __documentId: 'second' });
    expect((await stored(`fleet/${second}`))?.order).toBe(2);
  });

  it('reorders 451 records in two batches, committed in turn', async () => {
    const addons = def('addons');
    const batch = client.documents.batch();
    const ids = Array.from({ length: 451 }, (_, i) => `bulk-${String(i).padStart(3, '0')}`);
    for (const id of ids) batch.set(`users/${uid}/add-ons/${id}`, { name: id, order: 1000 });
    await batch.commit();
    commits.length = 0;
    const reversed = [...ids].reverse().map((id) => ({ id }));
    await repo.reorderResources(uid, addons, reversed);
    expect(commits.map((writes) => writes.length)).toEqual([450, 1]);
    expect((await stored(`add-ons/${ids[0]}`))?.order).toBe(451);
    expect((await stored(`add-ons/${ids[450]}`))?.order).toBe(1);
    await expect(repo.reorderResources(uid, def('clients'), reversed)).rejects.toThrow('Clients does not support manual ordering.');
  });

  it('500 member changes pass in one batch; 501 are refused before writing', async () => {
    const members = (n: number, prefix: string) => Array.from({ length: n }, (_, i) => ({ uid: `${prefix}-${i}`, name: `M ${i}` }));
    commits.length = 0;
    await repo.syncCommunityMembers(uid, 'community-a', members(500, 'a'));
    expect(commits.map((w) => w.length)).toEqual([500]);
    expect(await repo.listCommunityMembers(uid, 'community-a')).toHaveLength(500);
    commits.length = 0;
    await expect(repo.syncCommunityMembers(uid, 'community-b', members(501, 'b'))).rejects.toThrow(
      'This update contains too many member changes. Save the community in smaller steps.',
    );
    expect(commits).toHaveLength(0);
    expect(await repo.listCommunityMembers(uid, 'community-b')).toHaveLength(0);
    // 250 kept, 250 removed, 250 added: exactly 500 changes.
    commits.length = 0;
    await repo.syncCommunityMembers(uid, 'community-a', [...members(250, 'a'), ...members(250, 'c')]);
    expect(commits.map((w) => w.length)).toEqual([500]);
    expect(await repo.listCommunityMembers(uid, 'community-a')).toHaveLength(500);
  });

  it('finds a record by its stored id field when no document has that id', async () => {
    const record = await repo.getResource(uid, def('addons'), 'addon-legacy');
    expect(record.id).toBe('addon-legacy-doc');
    expect(record.name).toBe('Umbrella service');
    await expect(repo.getResource(uid, def('addons'), 'nothing-here')).rejects.toThrow('This add-on no longer exists.');
  });

  it('no merchant document holds a secret after a create and a blank-secret update', async () => {
    const merchants = def('merchantAccounts');
    const secret = 'sk_test_live_repository_7788';
    const password = 'payflow-live-pass-31';
    await repo.saveResource(uid, merchants, '', null, {
      name: 'Live Stripe', gateway: 'Stripe', public: 'pk_live', secret, 'credentials.password': password,
      supportedCurrencies: ['USD'], default: false, active: true,
    });
    const all = async () => (await client.documents.query({ collection: `users/${uid}/merchant-accounts` })).docs.map((d) => ({ ...d.data(), id: d.id }) as Record<string, unknown> & { id: string });
    let created = (await all()).find((m) => m.name === 'Live Stripe');
    expect(created).toMatchObject({ hasSecret: true, secretLast4: '7788', hasPassword: true });
    await repo.saveResource(uid, merchants, created!.id, created!, { name: 'Live Stripe', gateway: 'Stripe', public: 'pk_live', secret: '  ', supportedCurrencies: ['USD'] });
    created = (await all()).find((m) => m.id === created!.id);
    expect(created).toMatchObject({ hasSecret: true, secretLast4: '7788' });
    const text = JSON.stringify(await all());
    expect(text).not.toContain(secret);
    expect(text).not.toContain(password);
  });

  it('a single read answers from what a live listener holds while the backend is away', async () => {
    const taxes = def('taxes');
    let held: Repository.ResourceRecord[] = [];
    const stop = repo.listenResources(uid, taxes, (records) => (held = records), () => undefined);
    await until(() => held.length > 0, 'the tax list');
    expect(await client.documents.getCached(`users/${uid}/taxes/nothing`)).toBeNull();
    await backend.stop();
    // The backend is gone: only the listener's copy can answer.
    const record = await repo.getResource(uid, taxes, 'tax-ny');
    expect(record.name).toBe('NY sales tax');
    stop();
    expect(await client.documents.getCached(`users/${uid}/taxes/tax-ny`)).toBeNull();
    await backend.restart();
  });
});
