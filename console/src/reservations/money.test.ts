import { describe, expect, it } from 'vitest';
import { targetPrice } from './target-price';
import { displayTotal } from './display-total';
import { derivePaymentStatus } from './payment-status';
import { buildRefundRequest, refundMessages, type RefundInput } from './refund-request';

describe('target price and display total', () => {
  // The two chains read the same fields differently: first present (non-numeric = 0) versus first finite.
  it.each([
    ['manual: rounded price wins', { autoRate: false, manualRatesPack: { roundedPrice: 120, price: 100 }, generatedPrice: 90 }, 120, 120],
    ['manual: price when not rounded', { autoRate: false, manualRatesPack: { price: '99.5' }, generatedPrice: 90 }, 99.5, 99.5],
    ['manual: non-numeric rounded price', { autoRate: false, manualRatesPack: { roundedPrice: 'n/a', price: 50 } }, 0, 50],
    ['manual: nothing never falls back to calculated fields', { autoRate: false, manualRatesPack: {}, generatedPrice: 90 }, 0, null],
    ['calculated: rate data first', { rateData: { price: 80, roundedPrice: 85 }, ratesPack: { price: 70 }, generatedPrice: 60 }, 80, 80],
    ['calculated: null rate price skips to rounded', { rateData: { price: null, roundedPrice: 85 }, generatedPrice: 60 }, 85, 85],
    ['calculated: ratesPack rounded price is display-only', { ratesPack: { roundedPrice: 75 }, generatedPrice: 60 }, 60, 75],
    ['calculated: non-numeric rate price', { rateData: { price: 'soon' }, generatedPrice: 60 }, 0, 60],
    ['calculated: blank text price', { rateData: { price: '' }, price: 40 }, 0, null],
    ['older record: price is target-only', { price: 45 }, 45, null],
    ['older record: fare and total are display-only', { fare: 30, total: 31 }, 0, 30],
    ['autoRate true reads the calculated chain', { autoRate: true, manualRatesPack: { roundedPrice: 10 }, generatedPrice: 20 }, 20, 20],
    ['nothing at all', {}, 0, null],
  ])('%s', (_name, record, target, display) => {
    expect(targetPrice(record)).toBe(target);
    expect(displayTotal(record)).toBe(display);
  });
});

describe('derivePaymentStatus', () => {
  const collected = (amount: number, extra: Record<string, unknown> = {}) => ({ action: 'collect', amount, status: 'succeeded', ...extra });
  const priced = (price: number, transactions: unknown) => ({ generatedPrice: price, transactions });

  it.each([
    ['stored label object without transactions', { paymentStatus: { name: 'Invoiced' } }, 'Invoiced'],
    ['stored label text without transactions', { paymentStatus: 'pay-1' }, 'pay-1'],
    ['no status, no transactions', {}, 'Unknown'],
    ['transactions not a list', { transactions: { a: 1 }, paymentStatus: { label: 'Open' } }, 'Open'],
    ['empty list', priced(70, []), 'Unpaid'],
    ['100 collected, 30 refunded separately, target 70', priced(70, [collected(100), { action: 'refund', amount: 30, refundedId: 'TR-1' }]), 'Paid'],
    ['the same against 80', priced(80, [collected(100), { action: 'refund', amount: 30, refundedId: 'TR-1' }]), 'Partially paid'],
    ['only a pending transaction', priced(70, [collected(70, { status: 'Pending' })]), 'Unpaid'],
    ['refunds [10, 5] subtract 15, not the whole amount', priced(85, [collected(100, { refunded: true, refunds: [10, 5] })]), 'Paid'],
    ['the same against 86', priced(86, [collected(100, { refunded: true, refunds: [10, 5] })]), 'Partially paid'],
    ['named by a refund transaction: its own refunds not subtracted again', priced(85, [
      collected(100, { id: 'tx-1', refunded: true, refunds: [10, 5] }), { type: 'Refund', amount: 15, refundedId: 'tx-1' },
    ]), 'Paid'],
    ['marked refunded without refunds: the whole amount', priced(10, [collected(100, { refunded: true })]), 'Unpaid'],
    ['refunds without the refunded mark still count', priced(100, [collected(100, { refunds: ['x', 20] })]), 'Partially paid'],
    ['a negative amount is a refund', priced(50, [collected(100), { amount: -60 }]), 'Partially paid'],
    ['deleted, voided, failed, declined and cancelled are ignored', priced(10, [
      collected(50, { deleted: true }), collected(50, { voided: true }), collected(50, { status: 'payment_failed' }),
      collected(50, { status: 'Declined' }), collected(50, { status: 'cancelled' }), collected(50, { status: 'void' }), null,
    ]), 'Unpaid'],
    ['paidAmount then value when amount is missing', priced(30, [{ paidAmount: '10' }, { value: 20 }]), 'Paid'],
    ['a non-numeric amount is skipped', priced(30, [collected(Number.NaN), { amount: 'abc' }, collected(10)]), 'Partially paid'],
    ['cents, not floats: 0.1 + 0.2 pays 0.30', priced(0.3, [collected(0.1), collected(0.2)]), 'Paid'],
    ['less than half a cent is nothing', priced(10, [collected(0.004)]), 'Unpaid'],
    ['money without a price is only partial', priced(0, [collected(10)]), 'Partially paid'],
    ['manual price is the target', { autoRate: false, manualRatesPack: { roundedPrice: 50 }, generatedPrice: 10, transactions: [collected(20)] }, 'Partially paid'],
  ])('%s', (_name, record, status) => {
    expect(derivePaymentStatus(record as Record<string, unknown>)).toBe(status);
  });
});

describe('buildRefundRequest', () => {
  const actor = { uid: 'u1', email: 'admin@demo.test', activeRole: 'company-admin', displayName: 'Ada' };
  const input = (transaction: Record<string, unknown>, extra: Partial<RefundInput> = {}): RefundInput => ({
    reservationId: 'r1', transaction, transactionIndex: 2, amount: 10.004, maximum: 25, targetPrice: 90, totalTransactionsPaidAmount: 60, ...extra,
  });

  it('carries the company, the creator and the amounts', () => {
    const transaction = { type: 'Cash', amount: 25 };
    expect(buildRefundRequest(input(transaction), actor)).toEqual({
      user: 'u1',
      creator: { email: 'admin@demo.test', role: 'company-admin', displayName: 'Ada' },
      resId: 'r1',
      totalTransactionsPaidAmount: 60,
      targetPrice: 90,
      type: 'cash',
      refundedId: 'TR-3',
      refundedTransaction: transaction,
      amountToRefund: 10,
      partial: true,
    });
    const whole = buildRefundRequest(input(transaction, { amount: 25.001, maximum: 25.004, transactionIndex: -1 }), { uid: 'u1' });
    expect(whole).toMatchObject({ amountToRefund: 25, partial: false, refundedId: 'TR-1', creator: { email: '', role: '', displayName: '' } });
  });

  it.each([
    ['Stripe callback text gives the payment intent', { type: 'card', merchantId: 'm1', transactionId: 'ch_old', callback: '{"gateway":" Stripe ","id":"pi_1"}' }, { type: 'credit card', gateway: 'm1', transactionId: 'pi_1' }],
    ['Stripe falls back to the transaction id', { paymentMethod: 'Credit Card', gateway: 'stripe', merchantId: 'm1', transactionId: 'pi_2' }, { type: 'credit card', gateway: 'm1', transactionId: 'pi_2' }],
    ['PayPal callback object', { type: 'paypal', merchantId: 'm2', callback: { gateway: 'paypal', transactionId: 'pp-1' } }, { type: 'credit card', gateway: 'm2', transactionId: 'pp-1' }],
    ['the gateway alone makes it card-like', { type: 'online', merchantId: 'm3', callback: { gateway: 'PayPal' }, transactionId: 'pp-2' }, { type: 'credit card', gateway: 'm3', transactionId: 'pp-2' }],
    ['card without a gateway: transaction id only when found', { type: 'credit-card', merchantId: 'm4' }, { type: 'credit card', gateway: 'm4' }],
    ['unparseable callback counts as empty', { type: 'Check', callback: '{oops' }, { type: 'check' }],
    ['the gateway is the type when nothing else names one', { callback: { gateway: 'Zelle' } }, { type: 'zelle' }],
  ])('%s', (_name, transaction, expected) => {
    const request = buildRefundRequest(input(transaction), actor);
    expect(request).toMatchObject(expected);
    if (!('transactionId' in expected)) expect(request).not.toHaveProperty('transactionId');
    if (!('gateway' in expected)) expect(request).not.toHaveProperty('gateway');
  });

  it.each([
    ['no usable type', { amount: 10, type: '  ' }, refundMessages.typeMissing],
    ['card without merchant account', { type: 'card', transactionId: 't1' }, refundMessages.merchantMissing],
    ['Stripe without payment id', { type: 'stripe', gateway: 'stripe', merchantId: 'm1' }, refundMessages.stripeIdMissing],
    ['PayPal without transaction id', { merchantId: 'm1', callback: '{"gateway":"paypal","id":"not-this"}' }, refundMessages.paypalIdMissing],
  ])('%s fails', (_name, transaction, message) => {
    expect(() => buildRefundRequest(input(transaction), actor)).toThrow(message);
  });

  it('words its failures exactly', () => {
    expect(Object.values(refundMessages)).toEqual([
      'The transaction payment type is missing.',
      'The transaction merchant account is missing.',
      'The Stripe payment intent ID is missing.',
      'The PayPal transaction ID is missing.',
    ]);
  });
});
