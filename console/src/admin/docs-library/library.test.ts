// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  breadcrumbs, childrenOf, deleteItem, deleteRefusal, librarySizeText, moveItem, reorderChanges, sniffLibraryType, uploadFiles,
  type LibraryItem, type LibraryPorts,
} from './library';

const item = (id: string, order: number, parentId: string | null = null, kind: 'file' | 'folder' = 'file', name = id): LibraryItem =>
  ({ id, kind, name, parentId, order });

function fakePorts(failUploadOf = '') {
  const log: string[] = [];
  const sets: Record<string, Record<string, unknown>> = {};
  const commits: number[] = [];
  let ids = 0;
  const ports: LibraryPorts = {
    documents: {
      newId: () => `id${(ids += 1)}`,
      serverTimestamp: () => 'now',
      set: async (path, data) => { log.push(`set ${path}`); sets[path] = data; },
      update: async (path) => { log.push(`update ${path}`); },
      delete: async (path) => { log.push(`delete ${path}`); },
      batch() {
        const writes: string[] = [];
        const batch = {
          set: () => batch, delete: () => batch,
          update: (path: string, fields: Record<string, unknown>) => { writes.push(`${path}=${fields.order}`); return batch; },
          commit: async () => { commits.push(writes.length); log.push(...writes); },
        };
        return batch;
      },
    },
    files: {
      upload(path, data, options) {
        log.push(`upload ${path} ${options?.contentType}`);
        options?.onProgress?.(data.size / 2, data.size);
        const done = (data as File).name === failUploadOf ? Promise.reject(new Error('disk full')) : Promise.resolve({} as never);
        return { done, cancel() {} };
      },
      delete: async (path) => { log.push(`remove ${path}`); },
      downloadUrl: async (path) => `http://x/${path}`,
    },
  };
  return { ports, log, sets, commits };
}

const png = (name: string) => new File([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10])], name, { type: 'image/png' });
const text = (name: string) => new File(['hello'], name, { type: 'image/png' });

describe('order and breadcrumbs', () => {
  it('sorts by order, then by name; missing parent is the top level', () => {
    const items = [item('c', 1), item('b', 0, null, 'file', 'Zeta'), item('a', 0, null, 'file', 'alpha'), item('x', 0, 'f')];
    expect(childrenOf(items, null).map((i) => i.id)).toEqual(['a', 'b', 'c']);
  });

  it('walks up through folders, at most 20 levels', () => {
    const chain = Array.from({ length: 25 }, (_, i) => item(`f${i}`, 0, i === 0 ? null : `f${i - 1}`, 'folder', `F${i}`));
    expect(breadcrumbs(chain, 'f2').map((c) => c.name)).toEqual(['All files', 'F0', 'F1', 'F2']);
    expect(breadcrumbs(chain, 'f24')).toHaveLength(21);
    expect(breadcrumbs(chain, null)).toEqual([{ id: null, name: 'All files' }]);
  });
});

describe('sizes and types', () => {
  it.each([[1023, '1023 B'], [1536, '1.5 KB'], [1024 * 1024, '1.0 MB'], [0, '0 B']])('%i → %s', (bytes, textOut) => {
    expect(librarySizeText(bytes)).toBe(textOut);
  });
  it.each([
    ['%PDF-1.7', 'application/pdf'], ['GIF89a', 'image/gif'], ['GIF87a', 'image/gif'], ['RIFF\0\0\0\0WEBPVP8 ', 'image/webp'],
    ['<svg xmlns="http://www.w3.org/2000/svg">', null], ['<html>', null], ['RIFF\0\0\0\0WAVE', null], ['hello', null],
  ])('%j → %s', (head, type) => {
    expect(sniffLibraryType(new TextEncoder().encode(head))).toBe(type);
  });
  it('reads PNG and JPEG from bytes', () => {
    expect(sniffLibraryType(new Uint8Array([137, 80, 78, 71]))).toBe('image/png');
    expect(sniffLibraryType(new Uint8Array([255, 216, 255, 224]))).toBe('image/jpeg');
  });
});

describe('re-ordering', () => {
  it('moves the first later: swaps with the second and renumbers 0, 1, 2, ...', () => {
    const children = [item('a', 0), item('b', 0), item('c', 7), item('d', 3)];
    // b already holds 0 and d already 3: only a and c are written.
    expect(reorderChanges(children, 0, 1)).toEqual([{ id: 'a', order: 1 }, { id: 'c', order: 2 }]);
    expect(reorderChanges(children, 3, 1)).toEqual([]); // the last cannot move later
    expect(reorderChanges(children, 0, -1)).toEqual([]);
  });

  it('writes only changed siblings, in batches of at most 450 committed in turn', async () => {
    // 452 siblings numbered from 1: swapping the first two changes 451 orders (the second lands on 1).
    const items = Array.from({ length: 452 }, (_, i) => item(`i${String(i).padStart(3, '0')}`, i + 1));
    const { ports, commits } = fakePorts();
    await moveItem(ports, 'u', items, items[0], 1);
    expect(commits).toEqual([450, 1]);
    const numbered = Array.from({ length: 500 }, (_, i) => item(`n${i}`, i));
    const second = fakePorts();
    await moveItem(second.ports, 'u', numbered, numbered[10], -1);
    expect(second.commits).toEqual([2]);
  });
});

describe('uploads', () => {
  it('numbers a batch after the existing children, with sniffed types', async () => {
    const { ports, sets } = fakePorts();
    const progress: number[] = [];
    const message = await uploadFiles(ports, 'u', [item('old', 0, 'f'), item('older', 1, 'f')], 'f', [png('a.png'), png('b.pdf')], (p) => progress.push(p.percent));
    expect(message).toBe('2 files uploaded.');
    expect(Object.values(sets).map((d) => [d.name, d.order, d.mimeType, d.parentId])).toEqual([['a.png', 2, 'image/png', 'f'], ['b.pdf', 3, 'image/png', 'f']]);
    expect(progress).toContain(50);
  });

  it.each([
    [['t.png', 'a.png', 'b.png'], 0],
    [['a.png', 'b.png', 't.png'], 2],
  ])('stops at a text file named like an image (%j keeps %i)', async (names, kept) => {
    const { ports, sets, log } = fakePorts();
    const files = names.map((n) => (n.startsWith('t') ? text(n) : png(n)));
    await expect(uploadFiles(ports, 'u', [], null, files, () => {})).rejects.toThrow('t.png is not an image or PDF.');
    expect(Object.keys(sets)).toHaveLength(kept);
    expect(log.filter((l) => l.startsWith('upload'))).toHaveLength(kept);
  });

  it('removes the stored content of a failed file and keeps the ones before', async () => {
    const { ports, sets, log } = fakePorts('b.png');
    await expect(uploadFiles(ports, 'u', [], null, [png('a.png'), png('b.png')], () => {})).rejects.toThrow('disk full');
    expect(Object.keys(sets)).toEqual(['users/u/docs-library/id1']);
    expect(log).toContain('remove users/u/docs-library/id2');
  });
});

describe('deleting', () => {
  it('refuses a folder with items and removes a file\'s content first', async () => {
    const items = [item('f', 0, null, 'folder'), item('x', 0, 'f'), item('g', 1, null, 'folder')];
    expect(deleteRefusal(items, items[0])).toBe('This folder still contains items. Move or delete them before deleting the folder.');
    expect(deleteRefusal(items, items[2])).toBeNull();
    const { ports, log } = fakePorts();
    await deleteItem(ports, 'u', { ...items[1], storagePath: 'users/u/docs-library/x' });
    expect(log).toEqual(['remove users/u/docs-library/x', 'delete users/u/docs-library/x']);
  });
});
