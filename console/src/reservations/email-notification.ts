/** Bodies of the reservation e-mail notification calls (preview and send). */

export interface EmailNotificationRequest {
  /** An action of the reservation's e-mail actions, or its key. */
  action: string | { key?: unknown; type?: unknown };
  selectedRecipientKeys: readonly string[];
  note?: string;
  additionalEmail?: string;
  /** Template for the additional address; sent only with that address. */
  additionalTemplateRecipientKey?: string;
}

function actionType(action: EmailNotificationRequest['action']): unknown {
  if (typeof action === 'string') return action;
  return action.key ?? action.type ?? action;
}

export function emailNotificationBody(uid: string, request: EmailNotificationRequest, forSending: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = {
    userReservationTenantUid: uid,
    type: actionType(request.action),
    selectedRecipientKeys: [...request.selectedRecipientKeys],
  };
  const note = (request.note ?? '').trim();
  const additionalEmail = (request.additionalEmail ?? '').trim();
  if (note) body.note = note;
  if (additionalEmail) {
    body.additionalEmail = additionalEmail;
    if (forSending && request.additionalTemplateRecipientKey) body.additionalTemplateRecipientKey = request.additionalTemplateRecipientKey;
  }
  return body;
}
