// @vitest-environment node
/**
 * Figures for the resource list with 5 000 records (`npx vitest bench --run src/resources`; the live
 * part needs TESSARO_BACKEND_BIN): a snapshot turned into the list's rows, one search keystroke, one
 * drag-enter renumbering, and a reorder of 2 000 records through the repository against
 * `tessaro-backend`. Prints figures; passes or fails nothing.
 */
import { bench, describe, vi } from 'vitest';
import { WebSocket } from 'ws';
import { createLocalPlatform } from '@/platform/local';
import type { WebSocketLike } from '@/platform/local/listen';
import { backendAvailable, demo, startTestBackend, type TestBackend } from '@/platform/local/test-backend';
import type { Platform } from '@/platform/types';
import { getResourceDefinition, type ResourceDefinition } from './resources';
import type { ResourceRecord } from './resource-repository';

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

import { resourceLabel } from './resource-repository';
import { isEnabled, isGeofenced, methodChip, moveRecord, subtitleChips, thumbnail } from './resource-list';

const taxes = getResourceDefinition('taxes') as ResourceDefinition;
const count = 5000;

function tax(n: number): ResourceRecord {
  return {
    id: `tax-${String(n).padStart(5, '0')}`,
    name: `Tax ${n} ${n % 7 === 0 ? 'airport' : 'city'}`,
    type: n % 2 ? 'percentage' : 'fixed',
    value: n % 20,
    percentageType: 'total',
    companyProfiles: [{ id: 'cp-new-york', name: 'Tessaro Demo Limousine', timeZone: 'America/New_York' }],
    companyProfile: { id: 'cp-new-york', name: 'Tessaro Demo Limousine', timeZone: 'America/New_York' },
    fence: n % 3 ? 'geofence-jfk' : null,
    geofenceType: 'pu-do',
    geofenced: n % 3 ? true : '0',
    taxable: false,
    showChargeAtTheEnd: false,
    enabled: n % 2 === 0,
    order: n + 1,
  };
}

const records = Array.from({ length: count }, (_, n) => tax(n));

/** What the list does with a snapshot: serialise for search once, then draw the first page's rows. */
function rowsOf(list: ResourceRecord[]) {
  const texts = list.map((record) => JSON.stringify(record).toLowerCase());
  const rows = list.slice(0, 10).map((record) => ({
    label: resourceLabel(record, taxes.labelFields),
    image: thumbnail(record, taxes),
    chips: subtitleChips(record, taxes, {}),
    method: methodChip(record),
    geofenced: isGeofenced(record),
    enabled: isEnabled(record),
  }));
  return { texts, rows };
}

describe('resource list, 5 000 taxes in memory', () => {
  const { texts } = rowsOf(records);
  let keystroke = 0;
  const terms = ['a', 'ai', 'air', 'airp', 'airpo', 'airpor', 'airport'];

  bench('snapshot to the first page of rows', () => {
    rowsOf(records.map((record) => ({ ...record })));
  });

  bench('search keystroke to rows', () => {
    const needle = terms[keystroke++ % terms.length];
    const filtered = records.filter((_, i) => texts[i].includes(needle));
    filtered.slice(0, 10).map((record) => resourceLabel(record, taxes.labelFields));
  });

  bench('drag-enter renumbering over the full list', () => {
    moveRecord(records, records[4999].id, records[0].id);
  });
});

describe.skipIf(!backendAvailable)('resource list, 5 000 taxes on tessaro-backend', () => {
  let backend: TestBackend | undefined;
  let repo: typeof import('./resource-repository');
  let uid = '';
  let setup: Promise<void> | undefined;

  // Set up on the first (warm-up) iteration: bench files have no suite hooks to lean on.
  async function start(): Promise<void> {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    backend = await startTestBackend();
    live.url = backend.url;
    const client: Platform = createLocalPlatform({
      baseUrl: backend.url,
      storage: null,
      webSocket: (url) => new WebSocket(url) as unknown as WebSocketLike,
    });
    live.platform = client;
    const session = await import('@/core/session');
    repo = await import('./resource-repository');
    session.startSessionListener();
    uid = (await session.signInCompanyAdmin(demo.admin, demo.password)).uid;
    for (let begin = 0; begin < count; begin += 500) {
      const batch = client.documents.batch();
      for (const record of records.slice(begin, begin + 500)) {
        const { id, ...data } = record;
        batch.set(`users/${uid}/taxes/${id}`, data);
      }
      await batch.commit();
    }
  }
  const ready = () => (setup ??= start());

  bench(
    'listener snapshot of 5 000 to rows',
    async () => {
      await ready();
      await new Promise<void>((resolve, reject) => {
        const stop = repo.listenResources(uid, taxes, (list) => {
          if (list.length < count) return;
          rowsOf(list);
          stop();
          resolve();
        }, reject);
      });
    },
    { iterations: 5, warmupIterations: 1, throws: true },
  );

  let flip = false;
  bench(
    'reorder of 2 000 records end to end',
    async () => {
      await ready();
      flip = !flip;
      const first = records.slice(0, 2000);
      await repo.reorderResources(uid, taxes, flip ? [...first].reverse() : first);
    },
    {
      iterations: 4,
      warmupIterations: 1,
      throws: true,
      // The last bench of the file: its measured run ends the backend.
      teardown: async (_task, mode) => {
        if (mode === 'run') await backend?.dispose();
      },
    },
  );
});
