/**
 * Where the audit center's rows come from. The server decides operator rights (its `admin/` routes
 * refuse everyone else); the e-mail check here only decides what the screen shows, and keeps every
 * other account from sending an `admin/` request at all.
 */
import { api } from '@/core/api';
import { reservationsOf } from './audit-rows';

export function isOperatorAccount(email: string | null | undefined, operatorEmail: string): boolean {
  const mine = (email ?? '').trim().toLowerCase();
  return mine !== '' && mine === operatorEmail.trim().toLowerCase();
}

export const loadFailure = 'Unable to load TLC trip records.';

/** The TLC trip records of all booking sources between two epoch-second bounds. */
export async function loadTlcTripRecords(bounds: { from: number; to: number }): Promise<Record<string, unknown>[]> {
  const answer = await api.get('admin/commercial-partner-reservations', { from: bounds.from, to: bounds.to, tlcReport: true });
  return reservationsOf(answer);
}
