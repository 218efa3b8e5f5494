/**
 * Figures for the payment status over a company's reservations
 * (`npx vitest bench --run src/reservations/payments`): 5,000 reservations of 10
 * transactions each (collections, refunds naming their collection by id or by
 * position, a deleted and a pending one). Prints figures; passes or fails nothing.
 */
import { bench, describe } from 'vitest';
import { derivePaymentStatus } from '@/reservations/reservations';

function reservation(n: number): Record<string, unknown> {
  const transactions: Record<string, unknown>[] = [];
  for (let i = 0; i < 10; i += 1) {
    const kind = (n + i) % 5;
    if (kind === 0) transactions.push({ id: `tx-${n}-${i}`, action: 'collect', type: 'stripe', amount: 40 + i, refunds: [5], partiallyRefunded: true, status: 'SUCCESS' });
    else if (kind === 1) transactions.push({ action: 'refund', type: 'refund', amount: 5, refundedId: i % 2 ? `tx-${n}-${i - 1}` : `TR-${i}` });
    else if (kind === 2) transactions.push({ type: 'cash', amount: '12.50', status: 'SUCCESS' });
    else if (kind === 3) transactions.push({ type: 'cash', amount: 10, deleted: true });
    else transactions.push({ type: 'stripe', paidAmount: 30, status: 'Pending' });
  }
  return { id: `r${n}`, autoRate: true, rateData: { price: 150 + (n % 40) }, transactions };
}

const reservations = Array.from({ length: 5000 }, (_, n) => reservation(n));

describe('payment status', () => {
  bench('derivePaymentStatus over 5,000 reservations of 10 transactions', () => {
    for (const record of reservations) derivePaymentStatus(record);
  });
});
