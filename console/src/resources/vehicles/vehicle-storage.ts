/**
 * The vehicle editors' file operations through the `files` port: uploads before the record is
 * written, removal of replaced files after it, and removal of every file before a delete.
 */
import { platform } from '@/platform';
import {
  deleteCleanupMessage,
  failedRemovals,
  invalidAddressMessage,
  recordAddresses,
  replacedCleanupMessage,
  storageObjectPath,
} from './vehicle-files';

/** Uploads one file with its content type; answers its download address. */
export async function uploadFile(path: string, file: Blob): Promise<string> {
  const stored = await platform.files.upload(path, file, { contentType: file.type || undefined }).done;
  return platform.files.downloadUrl(stored.path);
}

/** Removed gallery pictures: every one is attempted and failures are ignored. */
export async function removePictures(addresses: readonly string[]): Promise<void> {
  await Promise.allSettled(addresses.map((a) => platform.files.delete(a)));
}

/** Replaced attachments, each once; failures other than a missing object fail the save's step. */
export async function removeReplaced(addresses: readonly string[]): Promise<void> {
  const unique = [...new Set(addresses.filter((a) => a.trim() !== ''))];
  const failed = failedRemovals(await Promise.allSettled(unique.map((a) => platform.files.delete(a))));
  if (failed > 0) throw new Error(replacedCleanupMessage(failed));
}

/**
 * Everything a record keeps in storage, removed before the record is: its addresses and, for a fleet
 * vehicle, every object under its folder. An address that is not a storage address stops it all.
 */
export async function removeRecordFiles(record: Record<string, unknown>, fleet: boolean, owner: string): Promise<void> {
  const addresses = recordAddresses(record, fleet);
  for (const address of addresses) {
    if (storageObjectPath(address) === null) throw new Error(invalidAddressMessage(`Not a storage address: ${address}`));
  }
  const targets = [...addresses];
  if (fleet) {
    const known = new Set(addresses.map((a) => storageObjectPath(a)));
    for (const object of await platform.files.list(`users/${owner}/fleet/${String(record.id)}`)) {
      if (!known.has(object.path)) targets.push(object.path);
    }
  }
  const failed = failedRemovals(await Promise.allSettled(targets.map((t) => platform.files.delete(t))));
  if (failed > 0) throw new Error(deleteCleanupMessage(failed));
}
