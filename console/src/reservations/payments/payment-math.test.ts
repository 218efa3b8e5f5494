import { describe, expect, it } from 'vitest';
import { buildRefundRequest, derivePaymentStatus } from '@/reservations/reservations';
import {
  brandLabel, brandStyle, chooseCard, clampRefund, excessCandidate, expiryText, fullListPosition, paymentAmounts,
  paymentStatusPill, refundAmountAllowed, remainderCents, savedCards, transactionStatus,
} from './payment-math';
import { createPaymentFields, deleteBody, detailSubmitBody, formSubmitBody, type CollectionState } from './payment-bodies';

const card = (amount: number, extra: Record<string, unknown> = {}) =>
  ({ action: 'collect', type: 'stripe', gateway: 'stripe', merchantId: 'm1', callback: { id: `pi_${amount}` }, amount, ...extra });

describe('cards', () => {
  it.each([
    ['amex', 'Amex', 'brand-amex'], ['american_express', 'Amex', 'brand-amex'], ['diners_club', 'Diners', 'brand-diners'],
    ['JCB', 'JCB', 'brand-jcb'], ['cartes_bancaires', 'Cartes Bancaires', 'brand-card'], ['', 'Card', 'brand-card'],
  ])('brand %s reads %s', (brand, label, style) => {
    expect(brandLabel(brand)).toBe(label);
    expect(brandStyle(brand)).toBe(style);
  });

  it('reads saved methods and prefers the default when the choice is gone', () => {
    const cards = savedCards([
      { id: 'pm_1', card: { brand: 'visa', last4: '4242', exp_month: 3, exp_year: 2031 } },
      { merchantPaymentMethodId: 'pm_2', id: 'doc-2', brand: 'mastercard', isDefault: true },
      { brand: 'visa' },
    ]);
    expect(cards.map((c) => c.id)).toEqual(['pm_1', 'pm_2']);
    expect(cards[1].last4).toBe('••••');
    expect(expiryText(cards[0].expMonth, cards[0].expYear)).toBe('03/31');
    expect(chooseCard(cards, 'gone')).toBe('pm_2');
    expect(chooseCard(cards, 'pm_1')).toBe('pm_1');
    expect(chooseCard([], 'pm_1')).toBe('');
  });
});

describe('amounts', () => {
  const transactions = [
    { amount: 100, type: 'cash' },
    { amount: 20.004, type: 'cash', deleted: true, refunds: [5] },
    card(50, { refunds: [10] }),
  ];

  it('counts recorded refunds of deleted transactions in the detail only, and rounds there only', () => {
    expect(paymentAmounts(transactions, 200, 'form')).toEqual({ paid: 150, refunded: 10, netPaid: 140, balance: 60 });
    expect(paymentAmounts(transactions, 200, 'detail')).toEqual({ paid: 150, refunded: 15, netPaid: 135, balance: 65 });
    const unrounded = paymentAmounts([{ amount: 10.005, type: 'cash' }], 0, 'form');
    expect(unrounded.paid).toBe(10.005);
    expect(paymentAmounts([{ amount: 10.005, type: 'cash' }], 0, 'detail').paid).toBe(10.01);
  });

  it('takes refund transactions over recorded refunds when there are any', () => {
    const list = [card(100, { refunds: [30] }), { action: 'refund', amount: 30, refundAmount: -30, refundedId: 'TR-1' }];
    expect(paymentAmounts(list, 100, 'detail')).toMatchObject({ paid: 100, refunded: 30, balance: 30 });
  });

  it.each([
    ['untouched', card(100), 10000],
    ['refunds entries', card(100, { refunds: [30, '0.5', null] }), 6950],
    ['refundAmount without entries', card(100, { refundAmount: -40 }), 6000],
    ['over-refunded stays at zero', card(10, { refunds: [30] }), 0],
  ])('remainder: %s', (_name, transaction, cents) => {
    expect(remainderCents(transaction)).toBe(cents);
  });

  it('clamps a refund request to the remainder and names the mode', () => {
    expect(clampRefund(undefined, 7000)).toEqual({ amount: 70, mode: 'full' });
    expect(clampRefund(80, 7000)).toEqual({ amount: 70, mode: 'full' });
    expect(clampRefund(70, 7000)).toEqual({ amount: 70, mode: 'full' });
    expect(clampRefund(20.004, 7000)).toEqual({ amount: 20, mode: 'partial' });
    expect(clampRefund(-5, 7000)).toEqual({ amount: 70, mode: 'full' });
    expect(refundAmountAllowed(70, 7000)).toBe(true);
    expect(refundAmountAllowed(80, 7000)).toBe(false);
    expect(refundAmountAllowed(0.004, 7000)).toBe(false);
  });

  it('refunds an excess from the first card collection covering it, else the last', () => {
    const ten = card(10);
    const fifty = card(50);
    expect(excessCandidate([ten, fifty, { amount: 100, type: 'cash' }], -20)).toEqual({ transaction: fifty, amount: 20 });
    expect(excessCandidate([ten, card(15)], -40)?.transaction.amount).toBe(15);
    expect(excessCandidate([ten, fifty, card(80)], -20)?.transaction).toBe(fifty);
    expect(excessCandidate([ten, card(15, { refunded: true })], -5)?.transaction).toBe(ten);
    expect(excessCandidate([ten], -0.004)).toBeNull();
    expect(excessCandidate([{ amount: 30, type: 'cash' }], -20)).toBeNull();
  });
});

describe('refunds and the payment status', () => {
  const actor = { uid: 'co', email: 'a@x.test', activeRole: 'company-admin', displayName: 'A' };

  it('names the third transaction "TR-3" when the first is deleted and the form shows active ones only', () => {
    const all: Record<string, unknown>[] = [{ amount: 10, type: 'cash', deleted: true }, { amount: 20, type: 'cash' }, card(50)];
    const shown = all.filter((t) => !t.deleted);
    const position = fullListPosition(all, shown[1]);
    const body = buildRefundRequest({
      reservationId: 'r1', transaction: shown[1], transactionIndex: position, amount: 20,
      maximum: remainderCents(shown[1]) / 100, targetPrice: 70, totalTransactionsPaidAmount: 70,
    }, actor);
    expect(body).toMatchObject({ refundedId: 'TR-3', partial: true, gateway: 'm1', transactionId: 'pi_50' });
  });

  it('subtracts a refund once whether it names the collection by id or by position', () => {
    const collected = card(100, { id: 'tx_a', refunds: [30], partiallyRefunded: true });
    for (const refundedId of ['tx_a', 'TR-1']) {
      const refund = { action: 'refund', type: 'refund', amount: 30, refundedId };
      expect(derivePaymentStatus({ generatedPrice: 70, transactions: [collected, refund] })).toBe('Paid');
      expect(derivePaymentStatus({ generatedPrice: 80, transactions: [collected, refund] })).toBe('Partially paid');
    }
  });

  it.each([
    [{ refunded: true, amount: 5 }, 'Refunded', 'neutral'],
    [{ action: 'refund', amount: 5 }, 'Refunded', 'neutral'],
    [{ action: 'refund', partial: true, amount: 5 }, 'Partial refund', 'neutral'],
    [{ partiallyRefunded: true, amount: 5 }, 'Partially refunded', 'warning'],
    [{ status: 'success' }, 'Collected', 'success'],
    [{ status: 'card_declined' }, 'card declined', 'danger'],
    [{}, 'Completed', 'success'],
  ])('status of %o', (t, label, tone) => {
    expect(transactionStatus(t)).toEqual({ label, tone });
  });

  it.each([
    ['Unpaid', 'danger'], ['Partially paid', 'warning'], [{ name: 'Paid' }, 'success'], ['on_hold', 'neutral'],
  ])('payment status pill %o', (status, tone) => {
    expect(paymentStatusPill(status).tone).toBe(tone);
  });
});

describe('bodies', () => {
  const state = (method: CollectionState['method'], gateway = 'Stripe'): CollectionState => ({
    amount: 25, currency: 'USD', method, merchant: { id: 'ma-1', gateway }, cardId: 'pm_1',
    check: { companyName: 'Acme', address: '1 Main', routing: '021000021', account: '1234' },
    invoice: { companyName: '', address: '', ein: '', email: '' },
  });
  const context = { uid: 'co', creator: { uid: 'co' }, reservation: { id: 'r1' }, targetPrice: 100, netPaid: 40 };

  it('reads the card type from the gateway exactly in the form and loosely in the detail', () => {
    expect(formSubmitBody(state('credit card', 'Stripe Connect'), context).transaction).toMatchObject({ type: 'paypal', paymentMethodId: 'pm_1' });
    expect(detailSubmitBody(state('credit card', 'Stripe Connect'), context).transaction).toMatchObject({ type: 'stripe', paymentMethodId: 'pm_1' });
  });

  it('sends the check panel on the transaction and advisory totals', () => {
    const form = formSubmitBody(state('check'), context);
    const detail = detailSubmitBody(state('check'), context);
    for (const body of [form, detail]) {
      expect(body).toMatchObject({ resId: 'r1', merchantId: 'ma-1', targetPrice: 100, totalTransactionsPaidAmount: 40, sendNotifications: false });
      expect(body.transaction).toMatchObject({ type: 'check', routing: '021000021', action: 'collect' });
    }
    expect(form.paymentData).not.toHaveProperty('paidAmount');
    expect(detail.paymentData).toMatchObject({ paidAmount: 25, gateway: '', paymentMethodId: null });
    expect(form.paymentData).toMatchObject({ gateway: 'Stripe', paymentMethodId: null, collect: true });
  });

  it('collects on create only above 0 and names deletions by id, else position', () => {
    expect(createPaymentFields({ ...state('cash'), amount: 0 })).toMatchObject({ collect: false, transaction: {} });
    expect(createPaymentFields(state('cash')).transaction).toMatchObject({ type: 'cash', amount: 25 });
    expect(deleteBody({ amount: 5 }, 2, context).deletedId).toBe('TR-3');
    expect(deleteBody({ id: 'tx_1', amount: 5 }, 2, context).deletedId).toBe('tx_1');
  });
});
