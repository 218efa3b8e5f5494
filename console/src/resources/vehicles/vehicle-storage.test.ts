import { beforeEach, describe, expect, it, vi } from 'vitest';

const files = vi.hoisted(() => ({
  objects: new Map<string, string>(),
  refused: new Set<string>(),
  deleted: [] as string[],
}));

vi.mock('@/platform', () => ({
  platform: {
    files: {
      async delete(pathOrUrl: string) {
        const path = pathOrUrl.startsWith('http') ? decodeURIComponent(new URL(pathOrUrl).pathname.replace('/storage/v1/o/', '')) : pathOrUrl;
        if (files.refused.has(path)) throw Object.assign(new Error('refused'), { code: 'storage/unauthorized' });
        if (!files.objects.delete(path)) throw Object.assign(new Error('gone'), { code: 'storage/object-not-found' });
        files.deleted.push(path);
      },
      async list(folder: string) {
        return [...files.objects.keys()].filter((p) => p.startsWith(`${folder}/`)).map((path) => ({ path }));
      },
    },
  },
}));

const { removeRecordFiles, removeReplaced } = await import('./vehicle-storage');

const address = (path: string) => `http://127.0.0.1:47800/storage/v1/o/${encodeURIComponent(path)}?alt=media&token=t`;
const folder = 'users/me@x.com/fleet/car-1';

beforeEach(() => {
  files.objects = new Map([
    [`${folder}/pictures/1-a.png`, ''],
    [`${folder}/documents/fh1/1-fh1.pdf`, ''],
    [`${folder}/notes/left-over.pdf`, ''],
    ['users/other/fleet/x/fh1.pdf', ''],
  ]);
  files.refused = new Set(['users/other/fleet/x/fh1.pdf']);
  files.deleted = [];
});

describe('removing a deleted vehicle’s files', () => {
  it('removes named files and everything else in its folder; a missing file is no failure', async () => {
    const record = {
      id: 'car-1',
      pictures: [address(`${folder}/pictures/1-a.png`)],
      documents: { fh1: { storage: address(`${folder}/documents/fh1/1-fh1.pdf`) }, tlc: { storage: address(`${folder}/gone.pdf`) } },
    };
    await removeRecordFiles(record, true, 'me@x.com');
    expect([...files.objects.keys()]).toEqual(['users/other/fleet/x/fh1.pdf']);
    expect(files.deleted).toContain(`${folder}/notes/left-over.pdf`);
  });

  it('counts a refused removal and keeps going; the message is the plural form for two', async () => {
    const record = { id: 'car-1', documents: { fh1: { storage: address('users/other/fleet/x/fh1.pdf') } }, otherLicenses: [{ attachment: { storage: address('users/other/fleet/x/fh1.pdf') } }] };
    await expect(removeRecordFiles(record, true, 'me@x.com')).rejects.toThrow(
      '1 stored attachment could not be removed. The record was not deleted; retry after checking storage access.',
    );
    expect(files.objects.has(`${folder}/notes/left-over.pdf`)).toBe(false);
    await expect(removeReplaced([address('users/other/fleet/x/fh1.pdf'), address('users/other/fleet/x/fh1.pdf')])).rejects.toThrow(
      '1 replaced vehicle attachment could not be cleaned up.',
    );
  });

  it('an address that is not a storage address stops it before anything is removed', async () => {
    const record = { id: 'car-1', pictures: [address(`${folder}/pictures/1-a.png`), 'https://example.com/car.png'] };
    await expect(removeRecordFiles(record, true, 'me@x.com')).rejects.toThrow(/^A stored attachment has an invalid storage URL\. The record was not deleted\. /);
    expect(files.deleted).toEqual([]);
  });

  it('a vehicle type removes only its pictures, never a folder listing', async () => {
    await removeRecordFiles({ id: 'car-1', pictures: [address(`${folder}/pictures/1-a.png`)] }, false, 'me@x.com');
    expect(files.deleted).toEqual([`${folder}/pictures/1-a.png`]);
  });
});
