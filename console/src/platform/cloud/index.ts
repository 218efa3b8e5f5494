/** The cloud adapter: Firebase Authentication, Cloud Firestore and Cloud Storage. */
import { initializeApp, type FirebaseOptions } from 'firebase/app';
import {
  browserLocalPersistence,
  getIdTokenResult,
  initializeAuth,
  onAuthStateChanged,
  sendPasswordResetEmail,
  signInWithEmailAndPassword,
  signOut,
  type User,
} from 'firebase/auth';
import {
  collection,
  deleteDoc,
  doc,
  getDoc,
  getDocFromCache,
  getDocs,
  initializeFirestore,
  onSnapshot,
  persistentLocalCache,
  persistentMultipleTabManager,
  query,
  setDoc,
  updateDoc,
  writeBatch,
  type DocumentSnapshot as SdkDocumentSnapshot,
  type QuerySnapshot as SdkQuerySnapshot,
} from 'firebase/firestore';
import {
  deleteObject,
  getDownloadURL,
  getMetadata,
  getStorage,
  listAll,
  ref,
  uploadBytesResumable,
  type FullMetadata,
  type StorageReference,
} from 'firebase/storage';
import type {
  AuthUser,
  DocumentData,
  DocumentSnapshot,
  FileMetadata,
  Platform,
  PlatformError,
  QuerySnapshot,
  SetOptions,
  WriteBatch,
} from '../types';
import { documentValues, platformError } from '../values';
import { createDesktopHost, createWebHttp } from '../web';
import { createCloudLicences } from '../licences';
import { platformSettings } from '../settings';
import { toConstraints, translateQuery } from './query';
import { createSdkValueMapper } from './values';
import { createStripePayments } from './payments';
import { createCloudMaps } from './maps';

const maxBatchWrites = 500;

function toAuthUser(user: User): AuthUser {
  return {
    uid: user.uid,
    email: user.email,
    emailVerified: user.emailVerified,
    displayName: user.displayName,
    phoneNumber: user.phoneNumber,
  };
}

function toSnapshot(snap: SdkDocumentSnapshot): DocumentSnapshot {
  return { id: snap.id, path: snap.ref.path, exists: snap.exists(), data: () => snap.data() };
}

function toQuerySnapshot(snap: SdkQuerySnapshot): QuerySnapshot {
  return {
    docs: snap.docs.map(toSnapshot),
    docChanges: snap.docChanges().map((c) => ({ type: c.type, doc: toSnapshot(c.doc), oldIndex: c.oldIndex, newIndex: c.newIndex })),
    size: snap.size,
    empty: snap.empty,
  };
}

function toFileMetadata(meta: FullMetadata): FileMetadata {
  return {
    path: meta.fullPath,
    name: meta.name,
    size: meta.size,
    contentType: meta.contentType ?? 'application/octet-stream',
    customMetadata: meta.customMetadata ?? {},
    updated: meta.updated,
  };
}

// The SDK's errors already carry `code` and, for auth and storage, the code in the message.
const asPlatformError = (err: unknown): PlatformError =>
  err instanceof Error && typeof (err as { code?: unknown }).code === 'string'
    ? (err as PlatformError)
    : platformError('unknown', err instanceof Error ? err.message : String(err));

export function createCloudPlatform(options: FirebaseOptions): Platform {
  const app = initializeApp(options);
  const auth = initializeAuth(app, { persistence: browserLocalPersistence });
  // The multiple-tab manager never claims the cache exclusively (the SDK has no forceOwnership for it).
  const db = initializeFirestore(app, {
    localCache: persistentLocalCache({ tabManager: persistentMultipleTabManager() }),
    ignoreUndefinedProperties: true,
  });
  const storage = getStorage(app);
  const toSdk = createSdkValueMapper((path) => doc(db, path));
  const sdkData = (data: DocumentData) => toSdk(data) as DocumentData;

  async function filesUnder(folder: StorageReference): Promise<StorageReference[]> {
    const listed = await listAll(folder);
    const nested = await Promise.all(listed.prefixes.map(filesUnder));
    return [...listed.items, ...nested.flat()];
  }

  return {
    mode: 'cloud',
    auth: {
      onAuthStateChanged: (next, error) =>
        onAuthStateChanged(auth, (user) => next(user ? toAuthUser(user) : null), error ? (err) => error(err) : undefined),
      currentUser: () => (auth.currentUser ? toAuthUser(auth.currentUser) : null),
      signIn: async (email, password) => toAuthUser((await signInWithEmailAndPassword(auth, email, password)).user),
      signOut: () => signOut(auth),
      sendPasswordReset: (email) => sendPasswordResetEmail(auth, email),
      getIdToken: async (forceRefresh = false) => (auth.currentUser ? auth.currentUser.getIdToken(forceRefresh) : null),
      async getIdTokenResult(forceRefresh = false) {
        if (!auth.currentUser) return null;
        const result = await getIdTokenResult(auth.currentUser, forceRefresh);
        return { token: result.token, claims: result.claims, expirationTime: new Date(result.expirationTime).toISOString() };
      },
    },

    documents: {
      ...documentValues,
      get: async (path) => toSnapshot(await getDoc(doc(db, path))),
      async getCached(path) {
        // The SDK's persistent cache; a miss (or no cache) is no cached copy.
        try {
          const cached = await getDocFromCache(doc(db, path));
          return cached.exists() ? toSnapshot(cached) : null;
        } catch {
          return null;
        }
      },
      query: async (querySpec) =>
        toQuerySnapshot(await getDocs(query(collection(db, querySpec.collection), ...toConstraints(translateQuery(querySpec, toSdk))))),
      set: (path, data, setOptions?: SetOptions) => setDoc(doc(db, path), sdkData(data), { merge: setOptions?.merge === true }),
      async add(collectionPath, data) {
        const id = documentValues.newId();
        await setDoc(doc(db, collectionPath, id), sdkData(data));
        return id;
      },
      update: (path, fields) => updateDoc(doc(db, path), sdkData(fields)),
      delete: (path) => deleteDoc(doc(db, path)),
      batch() {
        const sdkBatch = writeBatch(db);
        let count = 0;
        const batch: WriteBatch = {
          set(path, data, setOptions) {
            count += 1;
            sdkBatch.set(doc(db, path), sdkData(data), { merge: setOptions?.merge === true });
            return batch;
          },
          update(path, fields) {
            count += 1;
            sdkBatch.update(doc(db, path), sdkData(fields));
            return batch;
          },
          delete(path) {
            count += 1;
            sdkBatch.delete(doc(db, path));
            return batch;
          },
          async commit() {
            if (count > maxBatchWrites) {
              throw platformError('invalid-argument', `A batch holds at most ${maxBatchWrites} writes; this one has ${count}.`);
            }
            await sdkBatch.commit();
          },
        };
        return batch;
      },
      onDocument: (path, next, error) =>
        onSnapshot(doc(db, path), (snap) => next(toSnapshot(snap)), (err) => error?.(asPlatformError(err))),
      onQuery: (querySpec, next, error) =>
        onSnapshot(
          query(collection(db, querySpec.collection), ...toConstraints(translateQuery(querySpec, toSdk))),
          (snap) => next(toQuerySnapshot(snap)),
          (err) => error?.(asPlatformError(err)),
        ),
    },

    files: {
      upload(path, data, uploadOptions) {
        const task = uploadBytesResumable(ref(storage, path), data, {
          contentType: uploadOptions?.contentType || data.type || undefined,
          customMetadata: uploadOptions?.customMetadata,
        });
        task.on('state_changed', (s) => uploadOptions?.onProgress?.(s.bytesTransferred, s.totalBytes));
        const done = new Promise<FileMetadata>((resolve, reject) => {
          task.then((s) => resolve(toFileMetadata(s.metadata)), reject);
        });
        return { done, cancel: () => void task.cancel() };
      },
      downloadUrl: (path) => getDownloadURL(ref(storage, path)),
      // `ref` accepts an object path as well as a download address.
      delete: (pathOrUrl) => deleteObject(ref(storage, pathOrUrl)),
      async list(folder) {
        const items = await filesUnder(ref(storage, folder));
        return Promise.all(items.map(async (item) => toFileMetadata(await getMetadata(item))));
      },
    },
    http: createWebHttp(),
    host: createDesktopHost(),
    maps: createCloudMaps({ key: platformSettings.maps.googleMapsKey, styleUrl: platformSettings.maps.styleUrl }),
    licences: createCloudLicences(platformSettings.openDataHost),
    payments: createStripePayments(),
  };
}
