import { describe, expect, it, vi } from 'vitest';
import { deferredPlatform } from './deferred';
import type { MapsService, Platform, WriteBatch } from './types';

const noMaps = {} as MapsService;

/** A loaded adapter that records what reaches it. */
function recordingAdapter() {
  const calls: string[] = [];
  const batch: WriteBatch = {
    set: (path) => (calls.push(`set ${path}`), batch),
    update: (path) => (calls.push(`update ${path}`), batch),
    delete: (path) => (calls.push(`delete ${path}`), batch),
    commit: async () => void calls.push('commit'),
  };
  const adapter = {
    mode: 'cloud',
    auth: {},
    documents: {
      batch: () => batch,
      onQuery: (querySpec: { collection: string }) => {
        calls.push(`listen ${querySpec.collection}`);
        return () => calls.push(`stop ${querySpec.collection}`);
      },
    },
    files: {},
  } as unknown as Platform;
  return { adapter, calls };
}

describe('deferred platform', () => {
  it('attaches listeners once loaded and drops those stopped before', async () => {
    const { adapter, calls } = recordingAdapter();
    let finishLoading: (p: Platform) => void = () => undefined;
    const platform = deferredPlatform('cloud', () => new Promise<Platform>((resolve) => (finishLoading = resolve)), noMaps);
    const stopEarly = platform.documents.onQuery({ collection: 'early' }, () => undefined);
    const stopKept = platform.documents.onQuery({ collection: 'kept' }, () => undefined);
    stopEarly();
    finishLoading(adapter);
    await vi.waitFor(() => expect(calls).toEqual(['listen kept']));
    stopKept();
    expect(calls).toEqual(['listen kept', 'stop kept']);
  });

  it('replays a batch built before loading, in order, at commit', async () => {
    const { adapter, calls } = recordingAdapter();
    const platform = deferredPlatform('cloud', async () => adapter, noMaps);
    await platform.documents.batch().set('c/a', {}).update('c/b', {}).delete('c/c').commit();
    expect(calls).toEqual(['set c/a', 'update c/b', 'delete c/c', 'commit']);
  });

  it('reports a failed load to listeners as unavailable', async () => {
    const platform = deferredPlatform('cloud', () => Promise.reject(new Error('chunk missing')), noMaps);
    const error = await new Promise((resolve) => platform.documents.onQuery({ collection: 'c' }, () => undefined, resolve));
    expect(error).toMatchObject({ code: 'unavailable', message: expect.stringContaining('chunk missing') });
  });
});
