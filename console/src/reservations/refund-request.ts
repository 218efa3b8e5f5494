/**
 * Builds the body of a refund. Card-like payments are refunded through their
 * gateway and need the merchant account and the gateway's own transaction id;
 * any other payment type is refunded by type alone.
 */
import type { DocumentData } from '@/platform/types';

export const refundMessages = {
  typeMissing: 'The transaction payment type is missing.',
  merchantMissing: 'The transaction merchant account is missing.',
  stripeIdMissing: 'The Stripe payment intent ID is missing.',
  paypalIdMissing: 'The PayPal transaction ID is missing.',
} as const;

export interface RefundInput {
  reservationId: string;
  transaction: DocumentData;
  /** Position of the transaction in the reservation's transactions. */
  transactionIndex: number;
  amount: number;
  /** Refundable remainder of the transaction. */
  maximum: number;
  targetPrice: number;
  totalTransactionsPaidAmount: number;
}

/** Who asks for the refund: the signed-in administrator. */
export interface RefundActor {
  uid: string;
  email?: string;
  activeRole?: string;
  displayName?: string;
}

export interface RefundRequest {
  user: string;
  creator: { email: string; role: string; displayName: string };
  resId: string;
  totalTransactionsPaidAmount: number;
  targetPrice: number;
  type: string;
  refundedId: string;
  refundedTransaction: DocumentData;
  amountToRefund: number;
  partial: boolean;
  gateway?: string;
  transactionId?: string;
}

const cardTypes = new Set(['credit card', 'credit-card', 'card', 'stripe', 'paypal']);
const cardGateways = new Set(['stripe', 'paypal']);

function parseCallback(callback: unknown): Record<string, unknown> {
  let value = callback;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value) as unknown;
    } catch {
      return {};
    }
  }
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function cleanText(value: unknown): string {
  return typeof value === 'string' || typeof value === 'number' ? String(value).trim() : '';
}

/** The first non-blank text of the transaction's field, else the callback's. */
function fieldText(transaction: DocumentData, callback: Record<string, unknown>, key: string): string {
  return cleanText(transaction[key]) || cleanText(callback[key]);
}

function roundCents(value: number): number {
  return Math.round(Number(value) * 100) / 100;
}

function fail(message: string): never {
  throw new Error(message);
}

export function buildRefundRequest(input: RefundInput, actor: RefundActor): RefundRequest {
  const { transaction } = input;
  const callback = parseCallback(transaction.callback);
  const gateway = fieldText(transaction, callback, 'gateway').toLowerCase();
  const type = (fieldText(transaction, callback, 'type') || fieldText(transaction, callback, 'paymentMethod') || gateway).toLowerCase();
  if (!type) fail(refundMessages.typeMissing);
  const cardLike = cardTypes.has(type) || cardGateways.has(gateway);

  const amountToRefund = roundCents(input.amount);
  const request: RefundRequest = {
    user: actor.uid,
    creator: { email: actor.email ?? '', role: actor.activeRole ?? '', displayName: actor.displayName ?? '' },
    resId: input.reservationId,
    totalTransactionsPaidAmount: input.totalTransactionsPaidAmount,
    targetPrice: input.targetPrice,
    type: cardLike ? 'credit card' : type,
    refundedId: `TR-${Math.max(0, input.transactionIndex) + 1}`,
    refundedTransaction: transaction,
    amountToRefund,
    partial: amountToRefund < roundCents(input.maximum),
  };
  if (!cardLike) return request;

  const merchantId = cleanText(transaction.merchantId);
  if (!merchantId) fail(refundMessages.merchantMissing);
  request.gateway = merchantId;
  const ownId = cleanText(transaction.transactionId);
  if (gateway === 'stripe') {
    request.transactionId = cleanText(callback.id) || ownId || fail(refundMessages.stripeIdMissing);
  } else if (gateway === 'paypal') {
    request.transactionId = cleanText(callback.transactionId) || ownId || fail(refundMessages.paypalIdMissing);
  } else if (ownId) {
    request.transactionId = ownId;
  }
  return request;
}
