/** Files on the local backend: resumable chunked uploads, download addresses, delete, list. */
import type { FileMetadata, FilesService, UploadTask } from '../types';
import { isPlatformError, platformError } from '../values';
import type { LocalHttp, TokenSource } from './http';

interface WireMetadata extends FileMetadata {
  downloadToken?: string;
}

/** The backend accepts chunks of up to 8 MiB. */
export const defaultChunkBytes = 4 * 1024 * 1024;
const chunkAttempts = 3;

const objectRoute = (path: string) => `/storage/v1/o/${encodeURIComponent(path)}`;

function metadataOf(wire: WireMetadata): FileMetadata {
  return {
    path: wire.path,
    name: wire.name,
    size: wire.size,
    contentType: wire.contentType,
    customMetadata: wire.customMetadata ?? {},
    updated: wire.updated,
  };
}

/** Object path of a download address made by `downloadUrl`, or the text itself when it is a path. */
export function objectPathOf(pathOrUrl: string): string {
  if (!/^https?:\/\//i.test(pathOrUrl)) return pathOrUrl;
  const url = new URL(pathOrUrl);
  const prefix = '/storage/v1/o/';
  if (!url.pathname.startsWith(prefix)) {
    throw platformError('storage/invalid-url', `Not a download address of this backend: ${pathOrUrl}`);
  }
  return decodeURIComponent(url.pathname.slice(prefix.length));
}

const storageNetworkCode = 'storage/retry-limit-exceeded';

export function createLocalFiles(http: LocalHttp, token: TokenSource, chunkBytes = defaultChunkBytes): FilesService {
  const uploadRoute = (uploadId: string) => `/storage/v1/uploads/${encodeURIComponent(uploadId)}`;

  /** Sends the bytes chunk by chunk; after a lost connection it asks the backend where to go on. */
  async function sendChunks(uploadId: string, data: Blob, onProgress: (sent: number) => void, signal: AbortSignal) {
    let offset = 0;
    let failures = 0;
    for (;;) {
      let answer: WireMetadata & { received: number };
      try {
        answer = await http.json('PUT', `${uploadRoute(uploadId)}?offset=${offset}`, {
          body: data.slice(offset, Math.min(data.size, offset + chunkBytes)),
          headers: { 'Content-Type': 'application/octet-stream' },
          token,
          signal,
          networkCode: storageNetworkCode,
        });
      } catch (err) {
        // A lost connection, or a chunk the backend already had: resume from what it holds.
        const resumable = isPlatformError(err) && (err.code === storageNetworkCode || err.code === 'storage/invalid-offset');
        failures += 1;
        if (!resumable || failures >= chunkAttempts || signal.aborted) throw err;
        await new Promise((resolve) => setTimeout(resolve, 200 * failures));
        const status = await http.json<{ received: number }>('GET', uploadRoute(uploadId), { token, signal, networkCode: storageNetworkCode });
        offset = status.received;
        continue;
      }
      failures = 0;
      offset = answer.received;
      onProgress(offset);
      if (offset >= data.size) return answer;
    }
  }

  async function runUpload(path: string, data: Blob, options: Parameters<FilesService['upload']>[2], signal: AbortSignal) {
    const contentType = options?.contentType || data.type || 'application/octet-stream';
    const customMetadata = options?.customMetadata ?? {};
    const total = data.size;
    options?.onProgress?.(0, total);
    if (total === 0) {
      const wire = await http.json<WireMetadata>('POST', `/storage/v1/o?path=${encodeURIComponent(path)}`, {
        body: data,
        headers: { 'Content-Type': contentType, 'X-Tessaro-Metadata': JSON.stringify(customMetadata) },
        token,
        signal,
        networkCode: storageNetworkCode,
      });
      return metadataOf(wire);
    }
    const { uploadId } = await http.json<{ uploadId: string }>('POST', '/storage/v1/uploads', {
      body: { path, contentType, customMetadata, size: total },
      token,
      signal,
      networkCode: storageNetworkCode,
    });
    const stored = await sendChunks(uploadId, data, (sent) => options?.onProgress?.(sent, total), signal);
    return metadataOf(stored);
  }

  return {
    upload(path, data, options): UploadTask {
      const controller = new AbortController();
      const done = runUpload(path, data, options, controller.signal).catch((err: unknown) => {
        if (controller.signal.aborted) throw platformError('storage/canceled', 'User canceled the upload/download.');
        throw err;
      });
      return { done, cancel: () => controller.abort() };
    },

    async downloadUrl(path) {
      const wire = await http.json<WireMetadata>('GET', objectRoute(path), { token, networkCode: storageNetworkCode });
      return `${http.baseUrl}${objectRoute(wire.path ?? path)}?alt=media&token=${encodeURIComponent(wire.downloadToken ?? '')}`;
    },

    async delete(pathOrUrl) {
      await http.send('DELETE', objectRoute(objectPathOf(pathOrUrl)), { token, networkCode: storageNetworkCode });
    },

    async list(folder) {
      const prefix = folder.replace(/\/+$/, '');
      const answer = await http.json<{ items: WireMetadata[] }>('GET', `/storage/v1/list?prefix=${encodeURIComponent(prefix)}`, {
        token,
        networkCode: storageNetworkCode,
      });
      return answer.items.map(metadataOf);
    },
  };
}
