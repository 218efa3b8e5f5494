/**
 * Update check and install inside the desktop host. The host's updater module
 * fetches the signed release feed, downloads, verifies and installs; this store
 * decides when, keeps what the banner shows, and restarts into the new version.
 * In an ordinary browser it never does anything.
 */
import { reactive, readonly } from 'vue';
import { hostBridge, isInsideHost } from './app-version';
import { failureMessage } from './failure';

interface UpdateState {
  availableVersion: string;
  body: string;
  checking: boolean;
  installing: boolean;
  /** Bytes received so far. */
  downloadProgress: number;
  /** Installation failure message. */
  error: string;
}

/** What the host's `check` answers when an update is offered. */
interface PendingUpdate {
  rid: number;
  version: string;
  body: string;
}

type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

const installFailure = 'The update could not be installed.';

const state = reactive<UpdateState>({
  availableVersion: '',
  body: '',
  checking: false,
  installing: false,
  downloadProgress: 0,
  error: '',
});

export const updateState = readonly(state);

let pending: PendingUpdate | null = null;

function asPendingUpdate(answer: unknown): PendingUpdate | null {
  if (!answer || typeof answer !== 'object') return null;
  const record = answer as Record<string, unknown>;
  if (typeof record.rid !== 'number' || typeof record.version !== 'string' || !record.version) return null;
  return { rid: record.rid, version: record.version, body: typeof record.body === 'string' ? record.body : '' };
}

function releaseHandle(update: PendingUpdate | null): void {
  if (!update) return;
  hostBridge()?.invoke('plugin:resources|close', { rid: update.rid }).catch(() => {});
}

function onDownloadEvent(message: unknown): void {
  const event = message as DownloadEvent | null;
  if (event?.event === 'Started') state.downloadProgress = 0;
  else if (event?.event === 'Progress') state.downloadProgress += Number(event.data?.chunkLength) || 0;
}

/** Asks the host once whether a newer version is published. */
export async function checkForUpdate(): Promise<void> {
  const bridge = hostBridge();
  if (!isInsideHost() || !bridge || state.checking) return;
  state.checking = true;
  state.error = '';
  try {
    const update = asPendingUpdate(await bridge.invoke('plugin:updater|check'));
    releaseHandle(pending);
    pending = update;
    state.availableVersion = update?.version ?? '';
    state.body = update?.body ?? '';
  } catch (failure) {
    console.warn('Unable to check for Tessaro Company updates', failureMessage(failure, String(failure)));
  } finally {
    state.checking = false;
  }
}

/** Downloads and installs the offered update, then restarts into it. */
export async function installUpdate(): Promise<void> {
  const bridge = hostBridge();
  if (!bridge || !pending || state.installing) return;
  state.installing = true;
  state.downloadProgress = 0;
  state.error = '';
  try {
    await bridge.invoke('plugin:updater|download_and_install', { rid: pending.rid, restartAfterInstall: true }, onDownloadEvent);
    await bridge.invoke('plugin:process|restart');
  } catch (failure) {
    state.installing = false;
    state.error = failureMessage(failure, installFailure);
  }
}

/** "Later": forgets the offer until the next start. */
export function dismissUpdate(): void {
  if (state.installing) return;
  releaseHandle(pending);
  pending = null;
  state.availableVersion = '';
  state.body = '';
  state.error = '';
}

/** Received size for the banner: "starting" until bytes arrive, then mebibytes with one decimal. */
export function formatDownloadProgress(bytes: number): string {
  return bytes > 0 ? `${(bytes / 1024 / 1024).toFixed(1)} MB` : 'starting';
}
