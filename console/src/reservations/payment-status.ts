/**
 * The payment status of a reservation, derived from its transactions in whole
 * cents: collected money minus refunds (separate refund transactions, or the
 * `refunds` recorded on the collected transaction itself, never both), against
 * the target price.
 */
import type { DocumentData } from '@/platform/types';
import { targetPrice } from './target-price';
import { isPresent } from './record-fields';

export type DerivedPaymentStatus = 'Paid' | 'Partially paid' | 'Unpaid';

const ignoredStatusWords = ['failed', 'declined', 'error', 'void', 'deleted', 'pending', 'cancelled'];

function cents(amount: number): number {
  return Math.round(Math.abs(amount) * 100);
}

function storedLabel(value: unknown): string {
  if (value === null || value === undefined) return 'Unknown';
  if (typeof value === 'object') {
    const record = value as { name?: unknown; label?: unknown; status?: unknown };
    const label = record.name ?? record.label ?? record.status;
    return isPresent(label) ? String(label) : 'Unknown';
  }
  return String(value);
}

function lower(value: unknown): string {
  return typeof value === 'string' ? value.toLowerCase() : '';
}

function counts(transaction: Record<string, unknown>): boolean {
  if (transaction.deleted || transaction.voided) return false;
  const status = lower(transaction.status);
  return !ignoredStatusWords.some((word) => status.includes(word));
}

function amountOf(transaction: Record<string, unknown>): number {
  const raw = [transaction.amount, transaction.paidAmount, transaction.value].find(isPresent);
  return raw === undefined ? Number.NaN : Number(raw);
}

function isRefund(transaction: Record<string, unknown>, amount: number): boolean {
  return lower(transaction.action) === 'refund' || lower(transaction.type).includes('refund') || amount < 0;
}

function refundsCents(transaction: Record<string, unknown>): number[] {
  if (!Array.isArray(transaction.refunds)) return [];
  return transaction.refunds
    .filter((entry) => isPresent(entry) && Number.isFinite(Number(entry)))
    .map((entry) => cents(Number(entry)));
}

/**
 * The identifier of a transaction in refund and delete requests: its `id`, else
 * "TR-{position + 1}", the position counted in the reservation's full list.
 */
export function transactionRef(transaction: unknown, position: number): string {
  const id = (transaction as { id?: unknown } | null)?.id;
  return isPresent(id) && id !== '' ? String(id) : `TR-${position + 1}`;
}

/** The `refundedId` values of a reservation's transactions (empty ones left out). */
export function refundedIdsOf(transactions: readonly unknown[]): Set<string> {
  const ids = new Set<string>();
  for (const transaction of transactions) {
    const refundedId = (transaction as { refundedId?: unknown } | null)?.refundedId;
    if (isPresent(refundedId) && String(refundedId) !== '') ids.add(String(refundedId));
  }
  return ids;
}

/**
 * Whether a refund names this transaction: by its identifier, or by its position
 * ("TR-{position + 1}"), as refunds made before the backend stored ids still do.
 */
export function isNamedByRefund(refundedIds: ReadonlySet<string>, transaction: unknown, position: number): boolean {
  return refundedIds.has(transactionRef(transaction, position)) || refundedIds.has(`TR-${position + 1}`);
}

/** Net collected cents of the transactions; refunds already subtracted. */
export function netPaidCents(transactions: readonly unknown[]): number {
  const refundedIds = refundedIdsOf(transactions);
  let total = 0;
  transactions.forEach((item, index) => {
    if (item === null || typeof item !== 'object') return;
    const transaction = item as Record<string, unknown>;
    if (!counts(transaction)) return;
    const amount = amountOf(transaction);
    if (!Number.isFinite(amount)) return;
    const amountCents = cents(amount);
    if (isRefund(transaction, amount)) {
      total -= amountCents;
      return;
    }
    total += amountCents;
    // A separate refund transaction already took this one's refund off.
    if (isNamedByRefund(refundedIds, transaction, index)) return;
    const refunds = refundsCents(transaction);
    const refundedSum = refunds.reduce((sum, value) => sum + value, 0);
    if (transaction.refunded) total -= refunds.length > 0 ? refundedSum : amountCents;
    else total -= refundedSum;
  });
  return total;
}

/** "Paid", "Partially paid" or "Unpaid"; without transactions, the stored status label ("Unknown" when absent). */
export function derivePaymentStatus(record: DocumentData): DerivedPaymentStatus | string {
  if (!Array.isArray(record.transactions)) return storedLabel(record.paymentStatus);
  const total = netPaidCents(record.transactions);
  if (total <= 0) return 'Unpaid';
  const target = Math.round(targetPrice(record) * 100);
  return target > 0 && total >= target ? 'Paid' : 'Partially paid';
}
