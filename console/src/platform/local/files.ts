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
  async function putChunk(uploadId: string, offset: number, chunk: Blob, signal: AbortSignal): Promise<WireMetadata & { received: number }> {
    for (let attempt = 1; ; attempt += 1) {
      try {
        return await http.json('PUT', `/storage/v1/uploads/${encodeURIComponent(uploadId)}?offset=${offset}`, {
          body: chunk,
          headers: { 'Content-Type': 'application/octet-stream' },
          token,
          signal,
          networkCode: storageNetworkCode,
        });
      } catch (err) {
        // Only a lost connection is worth repeating; the backend's refusals are final.
        const transient = isPlatformError(err) && err.code === storageNetworkCode;
        if (!transient || attempt >= chunkAttempts || signal.aborted) throw err;
        await new Promise((resolve) => setTimeout(resolve, 200 * attempt));
      }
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
    let offset = 0;
    for (;;) {
      const answer = await putChunk(uploadId, offset, data.slice(offset, Math.min(total, offset + chunkBytes)), signal);
      offset = answer.received;
      options?.onProgress?.(offset, total);
      if (offset >= total) return metadataOf(answer);
    }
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
