/**
 * A reservation's e-mail notifications through the company API: its delivery
 * history, the actions it offers, and the preview and sending of one action.
 * Shared by the detail screen and the form's activity tab.
 */
import { markRaw } from 'vue';
import type { DocumentData } from '@/platform/types';
import { api } from '@/core/api';
import { emailNotificationBody, type EmailNotificationRequest } from '@/reservations/email-notification';
import { normalizeRecord } from '@/reservations/normalize-record';
import { fieldOf } from '@/reservations/record-fields';
import { reservationMessages, signedInUser } from '@/reservations/reservation-cache';

export type { EmailNotificationRequest } from '@/reservations/email-notification';

/** Where each call goes, relative to the company API base. */
export const emailPaths = {
  mails: (id: string) => `${reservationSegment(id)}/mails`,
  actions: (id: string) => `${reservationSegment(id)}/email-notifications`,
  preview: (id: string) => `${reservationSegment(id)}/preview`,
  send: (id: string) => `${reservationSegment(id)}/send`,
};

function reservationSegment(id: string): string {
  const trimmed = String(id ?? '').trim();
  if (!trimmed) throw new Error(reservationMessages.idRequired);
  return `reservations/${encodeURIComponent(trimmed)}`;
}

/** The first array among the candidates, each item normalised; empty when there is none. */
function firstArray(...values: unknown[]): DocumentData[] {
  const found = values.find(Array.isArray) as unknown[] | undefined;
  return markRaw((found ?? []).map((item) => markRaw(normalizeRecord(item) as DocumentData)));
}

/** Every e-mail the backend wrote about the reservation. */
export async function listReservationMails(id: string): Promise<DocumentData[]> {
  signedInUser();
  const response = await api.get(emailPaths.mails(id));
  const data = fieldOf(response, 'data');
  return firstArray(fieldOf(response, 'mails'), fieldOf(response, 'items'), fieldOf(data, 'mails'), data, response);
}

/** The notifications the reservation offers, each with `available` and, when not, `unavailableReason`. */
export async function listEmailActions(id: string): Promise<DocumentData[]> {
  const { uid } = signedInUser();
  const response = await api.get(emailPaths.actions(id), { userReservationTenantUid: uid });
  const data = fieldOf(response, 'data');
  return firstArray(fieldOf(response, 'actions'), fieldOf(response, 'items'), fieldOf(data, 'actions'), data, response);
}

/** The rendered mails of an action; an empty selection means every recipient of the action. */
export function previewEmailNotification(id: string, request: EmailNotificationRequest): Promise<unknown> {
  const { uid } = signedInUser();
  return api.post(emailPaths.preview(id), emailNotificationBody(uid, request, false));
}

/** Queues the mails; the answer carries `queuedCount`. */
export function sendEmailNotification(id: string, request: EmailNotificationRequest): Promise<unknown> {
  const { uid } = signedInUser();
  return api.post(emailPaths.send(id), emailNotificationBody(uid, request, true));
}
