/** The date of a transaction as the history shows it: medium date, short time. */
import type { DocumentData } from '@/platform/types';
import { instantDate } from '@/reservations/reservations';

const format = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' });

export function transactionDate(t: DocumentData): string {
  for (const value of [t.datetime, t.createdAt, t.date, t.timestamp]) {
    if (value === null || value === undefined || value === '') continue;
    const date = instantDate(value);
    if (date && !Number.isNaN(date.getTime())) return format.format(date);
  }
  return '—';
}
