/**
 * Money of one reservation as the collection panel and the payment history show
 * it: saved cards, paid/refunded/balance, what a transaction has left to refund,
 * how a refund request is clamped, and the labels of the history's rows. Pure
 * functions over plain records; amounts are compared in whole cents.
 */
import type { DocumentData } from '@/platform/types';

export type Transaction = DocumentData;
export type Tone = 'danger' | 'warning' | 'success' | 'neutral';

function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

function firstPresent(...values: unknown[]): unknown {
  return values.find(present);
}

function lower(value: unknown): string {
  return typeof value === 'string' ? value.trim().toLowerCase() : '';
}

function numberOf(value: unknown): number {
  const n = Number(value);
  return present(value) && value !== '' && Number.isFinite(n) ? n : 0;
}

export function toCents(amount: number): number {
  return Math.round(Math.abs(amount) * 100);
}

export function roundCents(amount: number): number {
  return Math.round(amount * 100) / 100;
}

export function money(amount: number): string {
  return Math.abs(amount).toFixed(2);
}

/** "Capital words": hyphens and underscores as spaces, the first letter upper-cased. */
function spaced(text: string): string {
  return text.replace(/[-_]+/g, ' ').trim();
}

// ---------------------------------------------------------------- cards

const brandNames: Record<string, [label: string, style: string]> = {
  amex: ['Amex', 'amex'],
  american_express: ['Amex', 'amex'],
  diners: ['Diners', 'diners'],
  diners_club: ['Diners', 'diners'],
  discover: ['Discover', 'discover'],
  jcb: ['JCB', 'jcb'],
  mastercard: ['Mastercard', 'mastercard'],
  unionpay: ['UnionPay', 'unionpay'],
  visa: ['Visa', 'visa'],
};

export function brandLabel(brand: unknown): string {
  const key = lower(brand);
  if (!key) return 'Card';
  if (brandNames[key]) return brandNames[key][0];
  return spaced(key).split(' ').map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(' ');
}

/** The style class of the brand icon. */
export function brandStyle(brand: unknown): string {
  const known = brandNames[lower(brand)];
  return `brand-${known ? known[1] : 'card'}`;
}

export function expiryText(month: unknown, year: unknown): string {
  const m = numberOf(month);
  const y = numberOf(year);
  if (!m || !y) return '';
  return `${String(m).padStart(2, '0')}/${String(y).slice(-2)}`;
}

export interface SavedCard {
  id: string;
  brand: string;
  last4: string;
  expMonth: unknown;
  expYear: unknown;
  isDefault: boolean;
}

/** A saved payment method as listed by the company API; null without a usable id. */
export function savedCard(raw: DocumentData): SavedCard | null {
  const id = [raw.merchantPaymentMethodId, raw.paymentMethodId, raw.id, raw.docId]
    .find((value) => typeof value === 'string' || typeof value === 'number' ? String(value).trim() !== '' : false);
  if (id === undefined) return null;
  const card = (raw.card ?? {}) as DocumentData;
  const last4 = firstPresent(raw.last4, card.last4);
  return {
    id: String(id),
    brand: String(firstPresent(raw.brand, card.brand) ?? ''),
    last4: present(last4) && String(last4) !== '' ? String(last4) : '••••',
    expMonth: firstPresent(raw.expMonth, raw.exp_month, card.exp_month),
    expYear: firstPresent(raw.expYear, raw.exp_year, card.exp_year),
    isDefault: Boolean(raw.default || raw.isDefault),
  };
}

export function savedCards(list: readonly DocumentData[]): SavedCard[] {
  return list.map(savedCard).filter((card): card is SavedCard => card !== null);
}

/** The card to choose after a reload: the current one when still there, else the default, the first, or a new card (''). */
export function chooseCard(cards: readonly SavedCard[], current: string): string {
  if (current && cards.some((card) => card.id === current)) return current;
  return (cards.find((card) => card.isDefault) ?? cards[0])?.id ?? '';
}

// ---------------------------------------------------------------- transactions

export function isRefund(t: Transaction): boolean {
  if (present(t.action)) return lower(t.action) === 'refund';
  return lower(t.type).includes('refund');
}

export function methodKey(t: Transaction): string {
  for (const value of [t.paymentMethod, t.type, t.gateway]) {
    const key = lower(value);
    if (key) return key;
  }
  return 'payment';
}

export function isManual(t: Transaction): boolean {
  return ['cash', 'check', 'invoice'].includes(methodKey(t));
}

export function amountOf(t: Transaction): number {
  return numberOf(firstPresent(t.amount, t.paidAmount, t.value));
}

function refundEntries(t: Transaction): number[] {
  return Array.isArray(t.refunds) ? t.refunds.filter((x) => present(x) && Number.isFinite(Number(x))).map(Number) : [];
}

/** Refunds recorded on a collection itself, in absolute value. */
function recordedRefunds(t: Transaction): number {
  const entries = refundEntries(t);
  if (entries.length > 0) return entries.reduce((sum, x) => sum + Math.abs(x), 0);
  return Math.abs(numberOf(firstPresent(t.refundAmount, t.refundedAmount)));
}

export interface PaymentAmounts {
  paid: number;
  refunded: number;
  netPaid: number;
  balance: number;
}

/**
 * Paid, refunded, net paid and balance against `total`. The detail counts
 * recorded refunds of deleted transactions too and rounds to cents; the form
 * counts active transactions only and does not round.
 */
export function paymentAmounts(transactions: readonly Transaction[], total: number, variant: 'form' | 'detail'): PaymentAmounts {
  const active = transactions.filter((t) => t && !t.deleted);
  let paid = active.filter((t) => !isRefund(t)).reduce((sum, t) => sum + numberOf(firstPresent(t.amount, t.paidAmount)), 0);
  const refunds = active.filter(isRefund);
  let refunded = refunds.length > 0
    ? refunds.reduce((sum, t) => sum + Math.abs(numberOf(firstPresent(t.refundAmount, t.amount, t.paidAmount))), 0)
    : (variant === 'form' ? active : transactions.filter(Boolean)).reduce((sum, t) => sum + recordedRefunds(t), 0);
  if (variant === 'detail') {
    paid = roundCents(paid);
    refunded = roundCents(refunded);
  }
  const netPaid = variant === 'detail' ? roundCents(paid - refunded) : paid - refunded;
  return { paid, refunded, netPaid, balance: total - paid + refunded };
}

/** What a transaction has left to refund, in cents. */
export function remainderCents(t: Transaction): number {
  const entries = refundEntries(t);
  const refunded = entries.length > 0
    ? entries.reduce((sum, x) => sum + toCents(x), 0)
    : toCents(numberOf(firstPresent(t.refundAmount, t.refundedAmount)));
  return Math.max(0, toCents(amountOf(t)) - refunded);
}

/** A card collection that can still be refunded from the history. */
export function isRefundableCard(t: Transaction): boolean {
  return !t.deleted && !isRefund(t) && !isManual(t) && !t.refunded;
}

export function isDeletableManual(t: Transaction): boolean {
  return !t.deleted && !isRefund(t) && isManual(t) && !t.refunded && !t.partiallyRefunded;
}

export interface RefundChoice {
  amount: number;
  mode: 'full' | 'partial';
}

/** The refund dialog's opening amount: the request (none = everything) rounded and kept within the remainder. */
export function clampRefund(requested: number | null | undefined, remainder: number): RefundChoice {
  const remainderAmount = remainder / 100;
  const asked = present(requested) && Number.isFinite(requested) ? roundCents(requested as number) : remainderAmount;
  const amount = Math.min(Math.max(asked, 0), remainderAmount);
  return amount > 0 && toCents(amount) < remainder ? { amount, mode: 'partial' } : { amount: remainderAmount, mode: 'full' };
}

/** Whether `amount` may be refunded from a remainder (cents): above 0 and at most the remainder. */
export function refundAmountAllowed(amount: number, remainder: number): boolean {
  const cents = Math.round(amount * 100);
  return Number.isFinite(amount) && cents > 0 && cents <= remainder;
}

export interface ExcessCandidate {
  transaction: Transaction;
  amount: number;
}

/**
 * The card collection to refund a client's credit from: among refundable card
 * collections with something left, the first that covers the excess, else the last.
 */
export function excessCandidate(transactions: readonly Transaction[], balance: number): ExcessCandidate | null {
  if (balance >= -0.005) return null;
  const excess = toCents(balance);
  const open = transactions.filter((t) => t && isRefundableCard(t) && remainderCents(t) > 0);
  if (open.length === 0) return null;
  const chosen = open.find((t) => remainderCents(t) >= excess) ?? open[open.length - 1];
  return { transaction: chosen, amount: excess / 100 };
}

/** Position of a shown transaction in the reservation's full list (the form shows active ones only). */
export function fullListPosition(all: readonly Transaction[], transaction: Transaction): number {
  const same = all.indexOf(transaction);
  if (same >= 0) return same;
  if (present(transaction.id) && transaction.id !== '') return all.findIndex((t) => t && t.id === transaction.id);
  return -1;
}

// ---------------------------------------------------------------- history rows

export function transactionDisplayId(t: Transaction, position: number): string {
  const value = [t.readableId, t.transactionId, t.id].find((x) => present(x) && String(x) !== '');
  return value !== undefined ? String(value) : `TX-${position + 1}`;
}

export function methodLabel(t: Transaction): string {
  const key = methodKey(t);
  if (key.includes('stripe')) return 'Stripe';
  if (key.includes('paypal')) return 'PayPal';
  const text = spaced(key);
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function methodIcon(t: Transaction): string {
  return ({ cash: 'payments', check: 'account_balance', invoice: 'request_quote' } as Record<string, string>)[methodKey(t)] ?? 'credit_card';
}

export function descriptionOf(t: Transaction): string {
  const own = [t.description, t.note].find((x) => typeof x === 'string' && x.trim() !== '');
  if (own) return String(own);
  if (isRefund(t)) return 'Refund';
  if (isManual(t)) return `${methodLabel(t)} payment`;
  return 'Card payment';
}

export function signedAmountText(t: Transaction, fallbackCurrency: string): string {
  const amount = Math.abs(numberOf(firstPresent(t.amount, t.paidAmount, t.refundAmount)));
  const currency = typeof t.currency === 'string' && t.currency ? t.currency.toUpperCase() : fallbackCurrency;
  return `${isRefund(t) ? '−' : ''}${money(amount)} ${currency}`;
}

export function transactionStatus(t: Transaction): { label: string; tone: Tone } {
  const refund = isRefund(t);
  const status = typeof t.status === 'string' ? t.status : '';
  let label: string;
  if (t.refunded || (refund && !t.partial)) label = 'Refunded';
  else if (t.partiallyRefunded) label = 'Partially refunded';
  else if (refund) label = 'Partial refund';
  else if (lower(status) === 'success') label = 'Collected';
  else label = spaced(status) || 'Completed';
  let tone: Tone = 'success';
  if (label === 'Refunded' || refund) tone = 'neutral';
  else if (/fail|declin|cancel/.test(lower(status))) tone = 'danger';
  else if (label === 'Partially refunded') tone = 'warning';
  return { label, tone };
}

/** The payment-status pill: a label (or an object's name, label or status) and its tone. */
export function paymentStatusPill(status: unknown): { label: string; tone: Tone } {
  let value = status;
  if (value && typeof value === 'object') {
    const record = value as DocumentData;
    value = firstPresent(record.name, record.label, record.status);
  }
  const label = present(value) ? spaced(String(value)) : '';
  const key = label.toLowerCase();
  let tone: Tone = 'neutral';
  if (/unpaid|overdue|fail/.test(key)) tone = 'danger';
  else if (/partial|pending/.test(key)) tone = 'warning';
  else if (/paid|complete/.test(key)) tone = 'success';
  return { label, tone };
}

/** A transaction's callback: an object, or JSON text (the text itself when it does not parse). */
export function callbackOf(t: Transaction): DocumentData | string | null {
  const value = t.callback;
  if (typeof value === 'string') {
    try {
      const parsed = JSON.parse(value) as unknown;
      return parsed && typeof parsed === 'object' ? (parsed as DocumentData) : value;
    } catch {
      return value;
    }
  }
  return value && typeof value === 'object' ? (value as DocumentData) : null;
}
