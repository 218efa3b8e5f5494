/**
 * A platform whose adapter is loaded on first use (the cloud SDK is a large
 * chunk). Callers see the synchronous surface of `Platform`; calls made
 * before the adapter is there wait for it.
 */
import type { MapsService, Platform, PlatformError, UploadTask, Unsubscribe, WriteBatch } from './types';
import { documentValues, platformError } from './values';
import { createDesktopHost, createWebHttp } from './web';

export function deferredPlatform(mode: Platform['mode'], load: () => Promise<Platform>, maps: MapsService): Platform {
  let loaded: Platform | null = null;
  let loading: Promise<Platform> | null = null;
  const ready = (): Promise<Platform> => (loading ??= load().then((p) => (loaded = p)));

  const asError = (err: unknown): PlatformError =>
    platformError('unavailable', `The backend client could not be loaded: ${err instanceof Error ? err.message : String(err)}`);

  /** Subscribes once the adapter is there; unsubscribing early cancels that. */
  function later(subscribe: (p: Platform) => Unsubscribe, fail?: (err: PlatformError) => void): Unsubscribe {
    if (loaded) return subscribe(loaded);
    let stop: Unsubscribe | null = null;
    let cancelled = false;
    ready().then(
      (p) => {
        if (!cancelled) stop = subscribe(p);
      },
      (err: unknown) => {
        if (!cancelled) fail?.(asError(err));
      },
    );
    return () => {
      cancelled = true;
      stop?.();
    };
  }

  return {
    mode,
    auth: {
      onAuthStateChanged: (next, error) => later((p) => p.auth.onAuthStateChanged(next, error), error),
      currentUser: () => loaded?.auth.currentUser() ?? null,
      signIn: async (email, password) => (await ready()).auth.signIn(email, password),
      signOut: async () => (await ready()).auth.signOut(),
      sendPasswordReset: async (email) => (await ready()).auth.sendPasswordReset(email),
      getIdToken: async (force) => (await ready()).auth.getIdToken(force),
      getIdTokenResult: async (force) => (await ready()).auth.getIdTokenResult(force),
    },
    documents: {
      ...documentValues,
      get: async (path) => (await ready()).documents.get(path),
      getCached: async (path) => (await ready()).documents.getCached(path),
      query: async (querySpec) => (await ready()).documents.query(querySpec),
      set: async (path, data, options) => (await ready()).documents.set(path, data, options),
      add: async (collection, data) => (await ready()).documents.add(collection, data),
      update: async (path, fields) => (await ready()).documents.update(path, fields),
      delete: async (path) => (await ready()).documents.delete(path),
      batch() {
        // Recorded here, replayed onto the adapter's batch at commit.
        const steps: ((b: WriteBatch) => void)[] = [];
        const batch: WriteBatch = {
          set: (path, data, options) => (steps.push((b) => b.set(path, data, options)), batch),
          update: (path, fields) => (steps.push((b) => b.update(path, fields)), batch),
          delete: (path) => (steps.push((b) => b.delete(path)), batch),
          async commit() {
            const real = (await ready()).documents.batch();
            for (const step of steps) step(real);
            await real.commit();
          },
        };
        return batch;
      },
      onDocument: (path, next, error) => later((p) => p.documents.onDocument(path, next, error), error),
      onQuery: (querySpec, next, error) => later((p) => p.documents.onQuery(querySpec, next, error), error),
    },
    files: {
      upload(path, data, options): UploadTask {
        let task: UploadTask | null = null;
        let cancelled = false;
        const done = ready().then((p) => {
          if (cancelled) throw platformError('storage/canceled', 'User canceled the upload/download.');
          task = p.files.upload(path, data, options);
          return task.done;
        });
        return {
          done,
          cancel() {
            cancelled = true;
            task?.cancel();
          },
        };
      },
      downloadUrl: async (path) => (await ready()).files.downloadUrl(path),
      delete: async (pathOrUrl) => (await ready()).files.delete(pathOrUrl),
      list: async (folder) => (await ready()).files.list(folder),
    },
    licences: {
      driverLicences: async (licenseNumber) => (await ready()).licences.driverLicences(licenseNumber),
      vehicles: async (plate) => (await ready()).licences.vehicles(plate),
    },
    // Neither needs the adapter: both are there at once.
    http: createWebHttp(),
    host: createDesktopHost(),
    // Needs no backend client: the maps adapter loads its own script.
    maps,
    payments: {
      mountCardField: async (key, element, options) => (await ready()).payments.mountCardField(key, element, options),
    },
  };
}
