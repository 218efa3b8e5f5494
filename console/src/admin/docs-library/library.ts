/**
 * The docs library: folders and files of the company in an order the user chooses. Records live in
 * users/{uid}/docs-library, contents at the same path in storage. A file's type is read from its bytes;
 * the declared type is the sender's claim, and a stored SVG or page would run at an origin the console trusts.
 */
import type { DocumentData, DocumentsService, FilesService } from '@/platform/types';

export type ItemKind = 'folder' | 'file';

export interface LibraryItem {
  id: string;
  kind: ItemKind;
  name: string;
  parentId: string | null;
  order: number;
  mimeType?: string;
  size?: number;
  storagePath?: string;
}

export type LibraryType = 'application/pdf' | 'image/png' | 'image/jpeg' | 'image/gif' | 'image/webp';

export const libraryMessages = {
  notImageOrPdf: (name: string) => `${name} is not an image or PDF.`,
  uploadFailed: 'One or more files could not be uploaded.',
  uploaded: (n: number) => `${n} ${n === 1 ? 'file' : 'files'} uploaded.`,
  folderCreated: (name: string) => `Folder “${name}” created.`,
  folderFailed: 'The folder could not be created.',
  missingStorage: 'This file is missing its storage location.',
  openFailed: 'This file could not be opened.',
  orderFailed: 'The item order could not be updated.',
  renamed: 'Name updated.',
  renameFailed: 'The name could not be updated.',
  folderNotEmpty: 'This folder still contains items. Move or delete them before deleting the folder.',
  confirmDelete: (name: string) => `Delete “${name}”?`,
  deleted: 'Item deleted.',
  deleteFailed: 'The item could not be deleted.',
  loadFailed: 'The Docs library could not be loaded.',
};

export const maxFolderName = 80;
/** A write batch holds at most 500 writes; re-ordering stays well below. */
export const reorderBatchSize = 450;

export function libraryCollection(uid: string): string {
  return `users/${uid}/docs-library`;
}

/** A stored record as an item: missing parent is the top level, missing order is 0. */
export function toItem(id: string, data: DocumentData): LibraryItem {
  const order = Number(data.order);
  return {
    id,
    kind: data.kind === 'folder' ? 'folder' : 'file',
    name: typeof data.name === 'string' ? data.name : '',
    parentId: typeof data.parentId === 'string' && data.parentId !== '' ? data.parentId : null,
    order: Number.isFinite(order) ? order : 0,
    mimeType: typeof data.mimeType === 'string' ? data.mimeType : undefined,
    size: typeof data.size === 'number' ? data.size : undefined,
    storagePath: typeof data.storagePath === 'string' ? data.storagePath : undefined,
  };
}

const collator = new Intl.Collator();

export function childrenOf(items: readonly LibraryItem[], folderId: string | null): LibraryItem[] {
  return items
    .filter((item) => item.parentId === folderId)
    .sort((a, b) => a.order - b.order || collator.compare(a.name, b.name));
}

export interface Crumb {
  id: string | null;
  name: string;
}

/** "All files", then the folders from the top down to the current one (at most 20 levels). */
export function breadcrumbs(items: readonly LibraryItem[], folderId: string | null): Crumb[] {
  const folders = new Map(items.filter((i) => i.kind === 'folder').map((i) => [i.id, i]));
  const chain: Crumb[] = [];
  let at = folderId ? folders.get(folderId) : undefined;
  for (let level = 0; at && level < 20; level += 1) {
    chain.unshift({ id: at.id, name: at.name });
    at = at.parentId ? folders.get(at.parentId) : undefined;
  }
  return [{ id: null, name: 'All files' }, ...chain];
}

export function librarySizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function sniffLibraryType(bytes: Uint8Array): LibraryType | null {
  const ascii = (from: number, text: string) => [...text].every((c, i) => bytes[from + i] === c.charCodeAt(0));
  if (ascii(0, '%PDF-')) return 'application/pdf';
  if (bytes[0] === 137 && ascii(1, 'PNG')) return 'image/png';
  if (bytes[0] === 255 && bytes[1] === 216 && bytes[2] === 255) return 'image/jpeg';
  if (ascii(0, 'GIF87a') || ascii(0, 'GIF89a')) return 'image/gif';
  if (ascii(0, 'RIFF') && ascii(8, 'WEBP')) return 'image/webp';
  return null;
}

/** The order writes of moving children[index] one place (-1 earlier, +1 later): only orders that change. */
export function reorderChanges(children: readonly LibraryItem[], index: number, direction: -1 | 1): { id: string; order: number }[] {
  const target = index + direction;
  if (index < 0 || index >= children.length || target < 0 || target >= children.length) return [];
  const next = [...children];
  [next[index], next[target]] = [next[target], next[index]];
  return next.flatMap((item, i) => (item.order === i ? [] : [{ id: item.id, order: i }]));
}

export function inBatches<T>(list: readonly T[], size = reorderBatchSize): T[][] {
  const batches: T[][] = [];
  for (let i = 0; i < list.length; i += size) batches.push(list.slice(i, i + size));
  return batches;
}

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

// ---------------------------------------------------------------- operations

export interface LibraryPorts {
  documents: Pick<DocumentsService, 'set' | 'update' | 'delete' | 'batch' | 'newId' | 'serverTimestamp'>;
  files: Pick<FilesService, 'upload' | 'delete' | 'downloadUrl'>;
}

export async function createFolder(ports: LibraryPorts, uid: string, items: readonly LibraryItem[], parentId: string | null, rawName: string): Promise<string> {
  const name = rawName.trim().slice(0, maxFolderName);
  if (name === '') throw new Error(libraryMessages.folderFailed);
  const id = ports.documents.newId();
  const now = ports.documents.serverTimestamp();
  await ports.documents.set(`${libraryCollection(uid)}/${id}`, {
    kind: 'folder', name, parentId, order: childrenOf(items, parentId).length, createdAt: now, updatedAt: now,
  });
  return libraryMessages.folderCreated(name);
}

export interface UploadProgress {
  fileName: string;
  percent: number;
}

/** Uploads in order; stops at the first refused or failed file, cleaning up its stored content. */
export async function uploadFiles(
  ports: LibraryPorts, uid: string, items: readonly LibraryItem[], parentId: string | null, files: readonly File[],
  onProgress: (progress: UploadProgress) => void,
): Promise<string> {
  const start = childrenOf(items, parentId).length;
  let uploaded = 0;
  for (const file of files) {
    const type = sniffLibraryType(new Uint8Array(await file.slice(0, 16).arrayBuffer()));
    if (!type) throw new Error(libraryMessages.notImageOrPdf(file.name));
    const id = ports.documents.newId();
    const storagePath = `${libraryCollection(uid)}/${id}`;
    onProgress({ fileName: file.name, percent: 0 });
    try {
      await ports.files.upload(storagePath, file, {
        contentType: type,
        onProgress: (sent, total) => onProgress({ fileName: file.name, percent: total > 0 ? Math.round((sent / total) * 100) : 0 }),
      }).done;
      const now = ports.documents.serverTimestamp();
      await ports.documents.set(storagePath, {
        kind: 'file', name: file.name, parentId, order: start + uploaded, mimeType: type, size: file.size, storagePath, createdAt: now, updatedAt: now,
      });
    } catch (failure) {
      await ports.files.delete(storagePath).catch(() => {});
      throw new Error(messageOf(failure, libraryMessages.uploadFailed), { cause: failure });
    }
    uploaded += 1;
  }
  return libraryMessages.uploaded(uploaded);
}

/** Swaps the item with its neighbour and writes the changed orders, in batches committed in turn. */
export async function moveItem(ports: LibraryPorts, uid: string, items: readonly LibraryItem[], item: LibraryItem, direction: -1 | 1): Promise<void> {
  const children = childrenOf(items, item.parentId);
  const changes = reorderChanges(children, children.findIndex((c) => c.id === item.id), direction);
  for (const batch of inBatches(changes)) {
    const writes = ports.documents.batch();
    for (const change of batch) writes.update(`${libraryCollection(uid)}/${change.id}`, { order: change.order, updatedAt: ports.documents.serverTimestamp() });
    await writes.commit();
  }
}

/** Null when nothing changes (cancelled, empty or the same name). */
export async function renameItem(ports: LibraryPorts, uid: string, item: LibraryItem, answer: string | null): Promise<string | null> {
  const name = (answer ?? '').trim();
  if (name === '' || name === item.name) return null;
  await ports.documents.update(`${libraryCollection(uid)}/${item.id}`, { name, updatedAt: ports.documents.serverTimestamp() });
  return libraryMessages.renamed;
}

export function deleteRefusal(items: readonly LibraryItem[], item: LibraryItem): string | null {
  return item.kind === 'folder' && items.some((other) => other.parentId === item.id) ? libraryMessages.folderNotEmpty : null;
}

export async function deleteItem(ports: LibraryPorts, uid: string, item: LibraryItem): Promise<string> {
  if (item.kind === 'file' && item.storagePath) {
    // Content already gone (an earlier attempt): the record still goes.
    await ports.files.delete(item.storagePath).catch((failure: { code?: string }) => {
      if (failure?.code !== 'storage/object-not-found') throw failure;
    });
  }
  await ports.documents.delete(`${libraryCollection(uid)}/${item.id}`);
  return libraryMessages.deleted;
}
