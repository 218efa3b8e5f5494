/**
 * Background saves: screens hand long-running writes here and navigate on at once.
 * The state drives the shell's sync indicator; a change of signed-in user starts a
 * new generation, after which older saves no longer touch the state or their callbacks.
 */
import { reactive, readonly, watch } from 'vue';
import { failureMessage } from './failure';
import { sessionStore } from './session';

export type WorkspaceSyncPhase = 'idle' | 'syncing' | 'synced' | 'error';

export interface WorkspaceSyncOptions<T> {
  label?: string;
  failureMessage?: string;
  onSuccess?: (result: T) => unknown;
  onError?: (error: unknown, message: string) => unknown;
}

const autoClearMs = 2200;
const defaultFailure = 'Workspace synchronization failed.';

const state = reactive({
  pending: 0,
  phase: 'idle' as WorkspaceSyncPhase,
  lastError: '',
  lastLabel: '',
});

export const workspaceSync = readonly(state);

let generation = 0;
let clearTimer: ReturnType<typeof setTimeout> | undefined;

function cancelTimer(): void {
  if (clearTimer !== undefined) clearTimeout(clearTimer);
  clearTimer = undefined;
}

export async function queueWorkspaceSync<T>(task: () => Promise<T> | T, options: WorkspaceSyncOptions<T> = {}): Promise<void> {
  const started = generation;
  cancelTimer();
  if (state.pending === 0) state.lastError = '';
  state.pending += 1;
  state.phase = 'syncing';
  state.lastLabel = options.label || 'Workspace';

  // Never run the task inside the caller's own call.
  await Promise.resolve();
  try {
    const result = await task();
    if (generation === started) await options.onSuccess?.(result);
  } catch (failure) {
    if (generation === started) {
      const message = failureMessage(failure, options.failureMessage || defaultFailure);
      state.lastError = message;
      console.error('Workspace synchronization failed', failure);
      try {
        await options.onError?.(failure, message);
      } catch (reconcileFailure) {
        console.error('Workspace reconciliation failed', reconcileFailure);
      }
    }
  }
  if (generation !== started) return;
  state.pending = Math.max(0, state.pending - 1);
  if (state.pending > 0) return;
  if (state.lastError) {
    state.phase = 'error';
    return;
  }
  state.phase = 'synced';
  clearTimer = setTimeout(() => {
    clearTimer = undefined;
    if (state.pending === 0 && state.phase === 'synced') dismissWorkspaceSync();
  }, autoClearMs);
}

export function dismissWorkspaceSync(): void {
  if (state.pending > 0) return;
  cancelTimer();
  state.phase = 'idle';
  state.lastError = '';
  state.lastLabel = '';
}

function resetForNewUser(): void {
  generation += 1;
  cancelTimer();
  state.pending = 0;
  state.phase = 'idle';
  state.lastError = '';
  state.lastLabel = '';
}

watch(() => sessionStore.user?.uid ?? '', resetForNewUser, { flush: 'sync' });
