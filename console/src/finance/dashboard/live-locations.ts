/**
 * The live locations store: the last list of the company's linked drivers with their shared
 * positions, one per console and shared by every dashboard. Positions are personal data, so the
 * store belongs to one signed-in user and is emptied the moment that user changes or signs out.
 * Its refresh schedule (every five minutes, and on a change among the linked users) outlives the
 * dashboard until that reset.
 */
import { readonly, shallowReactive, watch } from 'vue';
import { platform } from '@/platform';
import type { Unsubscribe } from '@/platform/types';
import { api } from '@/core/api';
import { sessionStore, waitForAuthReady } from '@/core/session';
import { failureMessage } from '@/core/failure';

export interface LiveLocationsState {
  /** Whose drivers these are. */
  uid: string;
  /** The drivers as received, raw. */
  drivers: readonly unknown[];
  loading: boolean;
  ready: boolean;
  error: string;
  lastUpdatedAt: number;
  revision: number;
}

export const liveLocationMessages = {
  transient: 'Driver locations are temporarily unavailable. Refresh to try again.',
  failed: 'Shared driver locations could not be loaded.',
  listenerStopped: (message: string) => `Linked-driver listener stopped: ${message}`,
} as const;

export const refreshIntervalMs = 5 * 60_000;
export const transientRetryMs = 400;

const state = shallowReactive<LiveLocationsState>(emptyState());

/** Read-only view for the dashboards. */
export const liveLocations = readonly(state);

function emptyState(): LiveLocationsState {
  return { uid: '', drivers: [], loading: false, ready: false, error: '', lastUpdatedAt: 0, revision: 0 };
}

let pending: Promise<void> | null = null;
/** Bumped by every reset, so that an answer for an earlier owner is dropped. */
let generation = 0;
let scheduleTimer: ReturnType<typeof setInterval> | undefined;
let stopListener: Unsubscribe | null = null;

/** Whether a failure is the backend's passing token trouble, worth one quiet retry. */
export function isTransientAuthFailure(failure: unknown): boolean {
  const message = failureMessage(failure);
  return /16[\s\S]*UNAUTHENTICATED/i.test(message) || /Mint used too late|RpcSecurityPolicy|security-context-from-creds/i.test(message);
}

const wait = (ms: number) => new Promise<void>((resolve) => { setTimeout(resolve, ms); });

/** Runs `request`, repeating it once after 400 ms when it fails transiently; the error carries the screen's text. */
export async function withTransientRetry<T>(request: () => Promise<T>): Promise<T> {
  try {
    return await request();
  } catch (failure) {
    if (!isTransientAuthFailure(failure)) throw new Error(failureMessage(failure, liveLocationMessages.failed), { cause: failure });
  }
  await wait(transientRetryMs);
  try {
    return await request();
  } catch (failure) {
    const message = isTransientAuthFailure(failure) ? liveLocationMessages.transient : failureMessage(failure, liveLocationMessages.failed);
    throw new Error(message, { cause: failure });
  }
}

function driversOf(answer: unknown): unknown[] {
  const drivers = answer !== null && typeof answer === 'object' ? (answer as { drivers?: unknown }).drivers : undefined;
  return Array.isArray(drivers) ? drivers : [];
}

export function resetLiveLocations(): void {
  generation += 1;
  clearInterval(scheduleTimer);
  scheduleTimer = undefined;
  stopListener?.();
  stopListener = null;
  pending = null;
  const revision = state.revision + 1;
  Object.assign(state, emptyState(), { revision });
}

function startSchedule(uid: string): void {
  if (scheduleTimer !== undefined || stopListener) return;
  const owner = generation;
  scheduleTimer = setInterval(() => { void loadLiveLocations(true); }, refreshIntervalMs);
  let first = true;
  stopListener = platform.documents.onQuery(
    { collection: `users/${uid}/linked-users` },
    (snapshot) => {
      if (owner !== generation) return;
      // The first delivery is the list as it stands, already covered by the load.
      if (first) {
        first = false;
        return;
      }
      if (snapshot.docChanges.length > 0) void loadLiveLocations(true);
    },
    (failure) => {
      if (owner === generation) state.error = liveLocationMessages.listenerStopped(failureMessage(failure, 'unknown error'));
    },
  );
}

async function fetchInto(uid: string, ownerEmail: string, owner: number): Promise<void> {
  state.loading = true;
  state.error = '';
  try {
    const answer = await withTransientRetry(() => api.get('drivers/live-locations', { ownerEmail, ownerUid: uid }));
    if (owner !== generation || sessionStore.user?.uid !== uid) return;
    state.drivers = driversOf(answer);
    state.ready = true;
    state.lastUpdatedAt = Date.now();
    state.revision += 1;
  } catch (failure) {
    if (owner === generation) state.error = failureMessage(failure, liveLocationMessages.failed);
  } finally {
    if (owner === generation) state.loading = false;
  }
}

/** Loads the signed-in company's drivers; without `force` a ready store is kept. */
export async function loadLiveLocations(force = false): Promise<void> {
  await waitForAuthReady();
  const user = sessionStore.user;
  if (!user) {
    if (state.uid || state.ready) resetLiveLocations();
    return;
  }
  if (state.uid !== user.uid) {
    resetLiveLocations();
    state.uid = user.uid;
  }
  startSchedule(user.uid);
  if (!force && state.ready) return;
  if (pending) return pending;
  const owner = generation;
  const request = fetchInto(user.uid, user.email, owner).finally(() => {
    if (pending === request) pending = null;
  });
  pending = request;
  return request;
}

// A new account (or none) never sees the previous one's drivers.
watch(
  () => sessionStore.user?.uid ?? '',
  (uid) => {
    if (state.uid && state.uid !== uid) resetLiveLocations();
  },
  { flush: 'sync' },
);
