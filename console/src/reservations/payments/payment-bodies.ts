/**
 * The bodies of the payment calls, as the reservation form and the detail send
 * them. The two differ on purpose in small ways (how the card type is read from
 * the gateway, which fields carry the card id); keep each as it is.
 */
import type { DocumentData } from '@/platform/types';
import type { SessionUser } from '@/core/session';
import { transactionRef } from '@/reservations/reservations';

export type PaymentMethodChoice = 'credit card' | 'cash' | 'check' | 'invoice';

export const paymentMethodOptions: { value: PaymentMethodChoice; label: string }[] = [
  { value: 'credit card', label: 'Credit card' },
  { value: 'cash', label: 'Cash' },
  { value: 'check', label: 'Check' },
  { value: 'invoice', label: 'Invoice' },
];

export interface CheckPanel {
  companyName: string;
  address: string;
  routing: string;
  account: string;
}

export interface InvoicePanel {
  companyName: string;
  address: string;
  ein: string;
  email: string;
}

export function emptyCheck(): CheckPanel {
  return { companyName: '', address: '', routing: '', account: '' };
}

export function emptyInvoice(): InvoicePanel {
  return { companyName: '', address: '', ein: '', email: '' };
}

/** What the collection panel holds when a payment is sent. */
export interface CollectionState {
  amount: number;
  currency: string;
  method: PaymentMethodChoice;
  merchant: DocumentData | null;
  /** The chosen saved or just created card; '' for a new card not created yet. */
  cardId: string;
  check: CheckPanel;
  invoice: InvoicePanel;
}

function merchantId(merchant: DocumentData | null): string | null {
  const id = merchant?.id ?? merchant?.uid;
  return typeof id === 'string' && id !== '' ? id : null;
}

function gatewayOf(merchant: DocumentData | null): string {
  return typeof merchant?.gateway === 'string' ? merchant.gateway : '';
}

function panelFields(state: CollectionState): DocumentData {
  if (state.method === 'check') return { ...state.check };
  if (state.method === 'invoice') return { ...state.invoice };
  return {};
}

/** The form's `transaction` (create mode and "Collect payment"). */
function formTransaction(state: CollectionState): DocumentData {
  const base = { action: 'collect', amount: state.amount, currency: state.currency, paymentMethod: state.method };
  if (state.method === 'credit card') {
    return { ...base, type: gatewayOf(state.merchant).toLowerCase() === 'stripe' ? 'stripe' : 'paypal', paymentMethodId: state.cardId || null };
  }
  return { ...base, type: state.method, ...panelFields(state) };
}

function formPaymentData(state: CollectionState, collect: boolean): DocumentData {
  return {
    collect,
    currency: state.currency,
    merchantAccount: merchantId(state.merchant),
    gateway: gatewayOf(state.merchant),
    paymentMethod: state.method,
    paymentMethodId: state.method === 'credit card' && state.cardId ? state.cardId : null,
    cash: { paidAmount: state.amount },
    check: { ...state.check },
    invoice: { ...state.invoice },
  };
}

/** The payment part of the form's create body: collecting when the amount is above 0. */
export function createPaymentFields(state: CollectionState): { collect: boolean; paymentData: DocumentData; transaction: DocumentData } {
  const collect = state.amount > 0;
  return { collect, paymentData: formPaymentData(state, collect), transaction: collect ? formTransaction(state) : {} };
}

export interface SubmitContext {
  uid: string;
  creator: SessionUser | DocumentData;
  reservation: DocumentData;
  /** The form's reservation total or the detail's target price. */
  targetPrice: number;
  netPaid: number;
}

export function formSubmitBody(state: CollectionState, context: SubmitContext): DocumentData {
  return {
    user: context.uid,
    creator: context.creator,
    resId: context.reservation.id,
    reservation: context.reservation,
    transaction: formTransaction(state),
    merchantId: merchantId(state.merchant),
    paymentData: formPaymentData(state, true),
    targetPrice: context.targetPrice,
    totalTransactionsPaidAmount: context.netPaid,
    sendNotifications: false,
  };
}

export function detailSubmitBody(state: CollectionState, context: SubmitContext): DocumentData {
  const card = state.method === 'credit card';
  const cardId = card && state.cardId ? state.cardId : null;
  return {
    user: context.uid,
    creator: context.creator,
    resId: context.reservation.id,
    reservation: context.reservation,
    transaction: {
      amount: state.amount,
      currency: state.currency,
      action: 'collect',
      type: card ? (gatewayOf(state.merchant).toLowerCase().includes('stripe') ? 'stripe' : 'paypal') : state.method,
      paymentMethod: state.method,
      paymentMethodId: cardId,
      ...panelFields(state),
    },
    merchantId: merchantId(state.merchant),
    paymentData: {
      collect: true,
      currency: state.currency,
      merchantAccount: merchantId(state.merchant),
      gateway: card ? gatewayOf(state.merchant) : '',
      paymentMethod: state.method,
      paymentMethodId: cardId,
      paidAmount: state.amount,
      cash: { paidAmount: state.amount },
      check: { ...state.check },
      invoice: { ...state.invoice },
    },
    targetPrice: context.targetPrice,
    totalTransactionsPaidAmount: context.netPaid,
    sendNotifications: false,
  };
}

export function deleteBody(transaction: DocumentData, position: number, context: SubmitContext): DocumentData {
  return {
    user: context.uid,
    creator: context.creator,
    resId: context.reservation.id,
    deletedId: transactionRef(transaction, position),
    deletedTransaction: transaction,
    totalTransactionsPaidAmount: context.netPaid,
    targetPrice: context.targetPrice,
  };
}
