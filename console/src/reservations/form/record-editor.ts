/** The complete-record editor: the loaded record as JSON, applied back to the form. */
import type { DocumentData } from '@/platform/types';

export const recordEditorMessages = {
  applied: 'Complete reservation JSON applied to the editor.',
  invalid: 'Invalid JSON.',
} as const;

export function recordJson(record: DocumentData | null): string {
  return JSON.stringify(record ?? {}, null, 2);
}

/**
 * The edited text as the new loaded record. Its id stays the loaded one, and
 * stored `transactions` cannot be changed here: payments move only through
 * the payment calls.
 */
export function applyRecordJson(text: string, loaded: DocumentData): { ok: true; record: DocumentData } | { ok: false; message: string } {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (failure) {
    return { ok: false, message: failure instanceof Error && failure.message ? failure.message : recordEditorMessages.invalid };
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return { ok: false, message: recordEditorMessages.invalid };
  const record: DocumentData = { ...(parsed as DocumentData), id: loaded.id };
  if ('transactions' in loaded) record.transactions = loaded.transactions;
  else delete record.transactions;
  return { ok: true, record };
}
