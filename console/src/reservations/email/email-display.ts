/**
 * How e-mail actions, rendered previews and delivered mails read on screen,
 * and the rules of the notification dialog: which recipients stay selected,
 * when the additional address is valid and how many mails a send queues.
 */
import type { DocumentData } from '@/platform/types';
import { fieldOf } from '@/reservations/record-fields';

export type EmailVariant = 'detail' | 'form';

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
}

function firstText(...values: unknown[]): string {
  for (const value of values) {
    const found = text(value);
    if (found) return found;
  }
  return '';
}

export function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

// ---------------------------------------------------------------- actions

/** The action's button text. */
export function actionLabel(action: DocumentData): string {
  return firstText(action.label, action.name, action.title) || 'Email notification';
}

/** The dialog title for the action. */
export function actionTitle(action: DocumentData | null): string {
  return firstText(action?.label, action?.name) || 'Notification';
}

export function actionAvailable(action: DocumentData): boolean {
  return action.available !== false;
}

/** The line under the action: why it is unavailable, else what it does. */
export function actionNote(action: DocumentData): string {
  if (!actionAvailable(action)) return text(action.unavailableReason);
  return firstText(action.description) || 'Review recipients, preview, and send';
}

export function noActionsText(variant: EmailVariant): string {
  return variant === 'form' ? 'No email actions are available for this reservation.' : 'No email actions were returned for this reservation.';
}

// ---------------------------------------------------------------- previews

export type Preview = DocumentData & { recipientKey: string };

/** The previews of a preview answer, each with a recipient key (its own, else by position). */
export function previewsOf(answer: unknown): Preview[] {
  const data = fieldOf(answer, 'data');
  const candidates = [fieldOf(answer, 'mails'), fieldOf(data, 'mails'), data, answer];
  const found = candidates.find((value) => value !== undefined && value !== null);
  const list = Array.isArray(found) ? found : found === undefined ? [] : [found];
  return list
    .filter((item): item is DocumentData => item !== null && typeof item === 'object')
    .map((item, position) => ({ ...item, recipientKey: text(item.recipientKey) || `recipient-${position}` }));
}

/**
 * The selection after an answer: the first answer selects every recipient,
 * later ones keep the chosen keys that still exist.
 */
export function selectionAfter(previews: readonly Preview[], selected: readonly string[], initialized: boolean): string[] {
  const keys = previews.map((preview) => preview.recipientKey);
  if (!initialized) return keys;
  return selected.filter((key) => keys.includes(key));
}

/** "Client contact" from "client_contact" or "client-contact". */
export function recipientLabel(preview: DocumentData): string {
  const raw = firstText(preview.recipientLabel, preview.recipientType) || 'Recipient';
  return raw
    .replace(/[-_]+/g, ' ')
    .split(/\s+/)
    .filter(Boolean)
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}

/** The addresses of a `to` that may be text or a list. */
export function addressesOf(to: unknown): string[] {
  if (Array.isArray(to)) return to.map(text).filter(Boolean);
  const one = text(to);
  return one ? [one] : [];
}

export function addressText(to: unknown): string {
  return addressesOf(to).join(', ');
}

export function previewSubject(preview: DocumentData): string {
  return firstText(preview.subject, fieldOf(preview.message, 'subject')) || 'Reservation notification';
}

export function previewHtml(preview: DocumentData): string {
  const html = preview.html ?? fieldOf(preview.message, 'html');
  return typeof html === 'string' ? html : '';
}

export function previewText(preview: DocumentData): string {
  return firstText(preview.text, preview.body) || 'No rendered content returned.';
}

// ---------------------------------------------------------------- sending

export const noteLimit = 1000;
export const maxEmailLength = 254;

const addressPattern = /^[^\s@,;<>]+@[^\s@,;<>]+\.[^\s@,;<>]+$/;

/** Valid when empty, else one plain address of at most 254 characters. */
export function isValidAdditionalEmail(value: string): boolean {
  const trimmed = value.trim();
  if (trimmed === '') return true;
  if (trimmed.length > maxEmailLength || /[\r\n]/.test(value)) return false;
  return addressPattern.test(trimmed);
}

/** Selected previews, plus the additional address when it is valid and goes to nobody already chosen. */
export function emailCount(previews: readonly Preview[], selected: readonly string[], additional: string): number {
  const chosen = previews.filter((preview) => selected.includes(preview.recipientKey));
  const extra = additional.trim();
  if (extra === '' || !isValidAdditionalEmail(extra)) return chosen.length;
  const lower = extra.toLowerCase();
  const duplicate = chosen.some((preview) => addressesOf(preview.to).some((address) => address.toLowerCase() === lower));
  return chosen.length + (duplicate ? 0 : 1);
}

export function sendLabel(n: number): string {
  return `Send ${plural(n, 'email')}`;
}

/** The queued number of a send answer, else what the dialog counted. */
export function queuedCount(answer: unknown, counted: number): number {
  const value = fieldOf(answer, 'queuedCount') ?? fieldOf(fieldOf(answer, 'data'), 'queuedCount');
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : counted;
}

export function queuedMessage(n: number): string {
  return `${plural(n, 'email')} queued correctly.`;
}

// ---------------------------------------------------------------- delivery history

export function mailSubject(mail: DocumentData): string {
  return firstText(mail.subject, fieldOf(mail.message, 'subject'), mail.mailType, mail.type) || 'Reservation email';
}

export function mailRecipient(mail: DocumentData): string {
  const label = firstText(mail.recipientLabel, mail.recipientType) || 'Recipient';
  const address = addressText(mail.to) || firstText(mail.recipient, mail.email) || '—';
  return `${label} · ${address}`;
}

export function mailState(mail: DocumentData): string {
  const state = firstText(fieldOf(mail.delivery, 'state'), mail.status);
  if (state) return state;
  return mail.sent === true ? 'Sent' : 'Queued';
}

export function mailTime(mail: DocumentData): unknown {
  const candidates = [fieldOf(mail.delivery, 'endTime'), mail.createdAt, mail.date, mail.sentAt];
  return candidates.find((value) => value !== undefined && value !== null && value !== '');
}
