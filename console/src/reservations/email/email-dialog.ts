/**
 * The e-mail notification dialog's state and operations: previews are built
 * with request numbers so only the newest answer is shown, the note rebuilds
 * them 500 ms after the last keystroke, and sending reports how many mails
 * were queued. The component only renders this.
 */
import { computed, markRaw, reactive } from 'vue';
import type { DocumentData } from '@/platform/types';
import { failureMessage } from '@/core/failure';
import {
  emailCount, isValidAdditionalEmail, previewsOf, queuedCount, queuedMessage, selectionAfter, type Preview,
} from './email-display';
import { previewEmailNotification, sendEmailNotification, type EmailNotificationRequest } from './email-service';

export const noteRebuildMillis = 500;

export const emailDialogTexts = {
  previewFailed: 'Could not build this email preview.',
  sendFailed: 'Could not send this email notification.',
};

export interface EmailDialogHooks {
  reservationId: () => string;
  /** After a send: the success message (the owner re-reads the history). */
  onSent?: (message: string, queued: number) => void;
}

export interface EmailDialogState {
  show: boolean;
  loading: boolean;
  refreshing: boolean;
  sending: boolean;
  action: DocumentData | null;
  additionalEmail: string;
  note: string;
  previews: Preview[];
  selectedRecipientKeys: string[];
  selectedIndex: number;
  recipientsInitialized: boolean;
  /** Why the preview could not be built. */
  previewError: string;
  /** Why the send failed. */
  error: string;
}

function closedState(): EmailDialogState {
  return {
    show: false, loading: false, refreshing: false, sending: false, action: null, additionalEmail: '', note: '',
    previews: [], selectedRecipientKeys: [], selectedIndex: 0, recipientsInitialized: false, previewError: '', error: '',
  };
}

export function useEmailDialog(hooks: EmailDialogHooks) {
  const state = reactive<EmailDialogState>(closedState());
  let request = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const additionalValid = computed(() => isValidAdditionalEmail(state.additionalEmail));
  const count = computed(() => emailCount(state.previews, state.selectedRecipientKeys, state.additionalEmail));
  const canSend = computed(() => !state.loading && !state.refreshing && !state.sending && count.value > 0 && additionalValid.value);
  const shown = computed<Preview | null>(() => state.previews[state.selectedIndex] ?? null);

  function cancelRebuild(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function body(): EmailNotificationRequest {
    return {
      action: state.action as EmailNotificationRequest['action'],
      note: state.note,
      additionalEmail: state.additionalEmail,
      selectedRecipientKeys: [...state.selectedRecipientKeys],
    };
  }

  async function buildPreview(): Promise<void> {
    if (!state.action) return;
    const mine = ++request;
    const first = !state.recipientsInitialized && state.previews.length === 0;
    state.loading = first;
    state.refreshing = !first;
    state.previewError = '';
    try {
      const answer = await previewEmailNotification(hooks.reservationId(), body());
      if (mine !== request) return;
      const previews = previewsOf(answer).map((preview) => markRaw(preview));
      state.selectedRecipientKeys = selectionAfter(previews, state.selectedRecipientKeys, state.recipientsInitialized);
      state.recipientsInitialized = true;
      state.previews = previews;
      if (state.selectedIndex >= previews.length) state.selectedIndex = 0;
    } catch (failure) {
      if (mine !== request) return;
      state.previewError = failureMessage(failure, emailDialogTexts.previewFailed);
    } finally {
      if (mine === request) {
        state.loading = false;
        state.refreshing = false;
      }
    }
  }

  function open(action: DocumentData): Promise<void> {
    cancelRebuild();
    request++;
    Object.assign(state, closedState(), { show: true, action: markRaw(action) });
    return buildPreview();
  }

  /** Called on every note keystroke; the preview is rebuilt once typing pauses. */
  function noteChanged(): void {
    cancelRebuild();
    timer = setTimeout(() => {
      timer = null;
      void buildPreview();
    }, noteRebuildMillis);
  }

  function toggleRecipient(key: string): void {
    state.selectedRecipientKeys = state.selectedRecipientKeys.includes(key)
      ? state.selectedRecipientKeys.filter((k) => k !== key)
      : [...state.selectedRecipientKeys, key];
  }

  function close(): void {
    if (state.sending) return;
    cancelRebuild();
    request++;
    state.show = false;
  }

  async function send(): Promise<void> {
    if (!canSend.value || !state.action) return;
    const counted = count.value;
    state.sending = true;
    state.error = '';
    try {
      const answer = await sendEmailNotification(hooks.reservationId(), {
        ...body(), additionalTemplateRecipientKey: shown.value?.recipientKey,
      });
      const queued = queuedCount(answer, counted);
      state.sending = false;
      close();
      hooks.onSent?.(queuedMessage(queued), queued);
    } catch (failure) {
      state.error = failureMessage(failure, emailDialogTexts.sendFailed);
    } finally {
      state.sending = false;
    }
  }

  /** The owner is leaving: nothing pending may touch the state any more. */
  function dispose(): void {
    cancelRebuild();
    request++;
  }

  return { state, additionalValid, count, canSend, shown, open, noteChanged, toggleRecipient, close, send, dispose, buildPreview };
}

export type EmailDialog = ReturnType<typeof useEmailDialog>;
