import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import type { DocumentData } from '@/platform/types';
import { cardFieldMessages, mountLocalCardField } from '@/platform/local/payments';

const service = vi.hoisted(() => ({
  listActiveMerchantAccounts: vi.fn(),
  listClientPaymentMethods: vi.fn(),
  submitPayment: vi.fn(),
  refundPayment: vi.fn(),
  deletePayment: vi.fn(),
  getReservation: vi.fn(),
}));
const created = vi.hoisted(() => ({ bodies: [] as Record<string, unknown>[] }));
const resources = vi.hoisted(() => ({ merchantAccounts: [] as DocumentData[], statuses: [] as DocumentData[] }));

vi.mock('@/reservations/reservations', async (original) => ({ ...(await original<object>()), ...service }));
vi.mock('@/core/company-resources', () => ({ companyResources: resources }));
vi.mock('@/core/session', () => ({ sessionStore: { user: { uid: 'co', email: 'a@x.test', activeRole: 'company-admin', displayName: 'A' } } }));
vi.mock('@/platform', async () => {
  const local = await import('@/platform/local/payments');
  return {
    platform: {
      payments: {
        mountCardField: async (_key: string, element: HTMLElement, options: Parameters<typeof local.mountLocalCardField>[1]) =>
          local.mountLocalCardField(element, options, async (body) => {
            created.bodies.push(body);
            return { id: 'pm_new', brand: 'visa', last4: '4242', expMonth: 12, expYear: 2030 };
          }),
      },
    },
  };
});

const { default: ReservationPaymentHistory } = await import('./ReservationPaymentHistory.vue');
const { default: CollectionPanel } = await import('./CollectionPanel.vue');

function type(root: HTMLElement, name: string, value: string) {
  const input = root.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
  input.value = value;
  input.dispatchEvent(new Event('input'));
}

describe('local card field', () => {
  it('accepts documented test cards only and sends their token, never the number', async () => {
    const host = document.createElement('div');
    const errors: string[] = [];
    const sent: Record<string, unknown>[] = [];
    const field = mountLocalCardField(host, { theme: 'light', onChange: (e) => errors.push(e) }, async (body) => {
      sent.push(body);
      return { id: 'pm_1', brand: 'visa', last4: '4242', expMonth: 12, expYear: 2030 };
    });
    type(host, 'number', '4111 1111 1111 1111');
    expect(errors.at(-1)).toBe(cardFieldMessages.number);
    await expect(field.createPaymentMethod({})).rejects.toThrow(cardFieldMessages.number);

    type(host, 'number', '4000 0000 0000 0002');
    type(host, 'expiry', '12 / 30');
    type(host, 'cvc', '123');
    expect(errors.at(-1)).toBe('');
    await expect(field.createPaymentMethod({ name: 'Ava' })).resolves.toMatchObject({ id: 'pm_1' });
    expect(sent).toEqual([{ token: 'tok_chargeDeclined', expMonth: 12, expYear: 2030, billingDetails: { name: 'Ava' } }]);
    expect(JSON.stringify(sent)).not.toContain('0002');
    field.destroy();
    expect(host.children).toHaveLength(0);
  });
});

const card = (amount: number, extra: DocumentData = {}) =>
  ({ action: 'collect', type: 'stripe', gateway: 'stripe', merchantId: 'm1', callback: { id: `pi_${amount}` }, amount, ...extra });

describe('payment history', () => {
  const history = (transactions: DocumentData[], balance: number) => mount(ReservationPaymentHistory, {
    props: { transactions, total: 100, paid: 100, refunded: 0, balance, currency: 'USD', paymentStatus: 'Partially_paid' },
    attachTo: document.body,
  });
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('offers what is left of a card collection and refuses more', async () => {
    const collected = card(100, { refunds: [30] });
    const wrapper = history([collected], 0);
    await wrapper.find('button[aria-label="Refund transaction"]').trigger('click');
    const dialog = document.body.querySelector('dialog[open]')!;
    expect(dialog.textContent).toContain('Available to refund 70.00 USD');
    dialog.querySelector<HTMLInputElement>('input[value="partial"]')!.dispatchEvent(new Event('change'));
    await flushPromises();
    const amount = dialog.querySelector<HTMLInputElement>('input[name="refund-amount"]')!;
    amount.value = '80';
    amount.dispatchEvent(new Event('input'));
    dialog.querySelector('form')!.dispatchEvent(new Event('submit'));
    await flushPromises();
    expect(dialog.textContent).toContain('Enter an amount between 0.01 and 70.00 USD.');
    amount.value = '25';
    amount.dispatchEvent(new Event('input'));
    dialog.querySelector('form')!.dispatchEvent(new Event('submit'));
    await flushPromises();
    expect(wrapper.emitted('refund')).toEqual([[collected, 25]]);
  });

  it('refunds an excess from the collection that covers it, and shows no callout below half a cent', async () => {
    const small = card(10);
    const large = card(50);
    const wrapper = history([small, large, { amount: 30, type: 'cash' }], -20);
    expect(wrapper.text()).toContain('20.00 USD can be refunded to the client.');
    await wrapper.findAll('button').find((b) => b.text() === 'Refund excess')!.trigger('click');
    const dialog = document.body.querySelector('dialog[open]')!;
    expect(dialog.textContent).toContain('Available to refund 50.00 USD');
    expect(dialog.querySelector<HTMLInputElement>('input[name="refund-amount"]')!.value).toBe('20');
    await wrapper.setProps({ balance: 0.004 });
    expect(wrapper.text()).not.toContain('Outstanding balance');
    expect(wrapper.text()).not.toContain('Client credit');
  });

  it('deletes manual collections only, with their position', async () => {
    const cash = { amount: 30, type: 'cash' };
    const wrapper = history([card(10), cash, { amount: 5, type: 'cash', partiallyRefunded: true }], 0);
    const deletes = wrapper.findAll('button[aria-label="Delete manual transaction"]');
    expect(deletes).toHaveLength(1);
    await deletes[0].trigger('click');
    expect(wrapper.emitted('delete')).toEqual([[cash, 1]]);
    expect(wrapper.find('.pay-pill').text()).toBe('Partially paid');
  });
});

describe('collection panel', () => {
  const reservation = {
    id: 'r1', client: { id: 'client-ava' }, generatedPrice: 100, commerce: { currency: 'USD', merchantAccountId: 'ma-stripe' },
    transactions: [{ id: 'tx_del', amount: 10, type: 'cash', deleted: true }, { amount: 20, type: 'cash' }, card(50)],
  };
  beforeEach(() => {
    Object.values(service).forEach((fn) => fn.mockReset());
    created.bodies = [];
    service.listActiveMerchantAccounts.mockResolvedValue([
      { id: 'ma-stripe', name: 'Demo Stripe', gateway: 'Stripe', public: 'pk_test_x' },
      { id: 'ma-paypal', name: 'Demo PayPal', gateway: 'PayPal' },
    ]);
    service.listClientPaymentMethods.mockResolvedValue([
      { id: 'pm_1', brand: 'visa', last4: '4242' }, { id: 'pm_2', brand: 'mastercard', last4: '4444', isDefault: true },
    ]);
    service.getReservation.mockResolvedValue(reservation);
  });
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('preselects the default card and collects the balance with it', async () => {
    const wrapper = mount(CollectionPanel, { props: { variant: 'detail', reservation }, attachTo: document.body });
    await flushPromises();
    expect(wrapper.find('[role="radio"][aria-checked="true"]').text()).toContain('Mastercard •••• 4444');
    expect((wrapper.find('input[name="amount"]').element as HTMLInputElement).value).toBe('30');
    await wrapper.find('.pay-actions button').trigger('click');
    await flushPromises();
    expect(service.submitPayment).toHaveBeenCalledTimes(1);
    expect(service.submitPayment.mock.calls[0][0]).toMatchObject({
      resId: 'r1', merchantId: 'ma-stripe', targetPrice: 100, totalTransactionsPaidAmount: 70,
      transaction: { amount: 30, type: 'stripe', paymentMethodId: 'pm_2' },
    });
    expect(wrapper.text()).toContain('Payment submitted.');
    expect(wrapper.emitted('updated')?.[0][0]).toBe(reservation);
  });

  it('makes a payment method from a new card with a Stripe merchant, and says why there is none with PayPal', async () => {
    service.listClientPaymentMethods.mockResolvedValue([]);
    const wrapper = mount(CollectionPanel, { props: { variant: 'detail', reservation }, attachTo: document.body });
    await flushPromises();
    expect(wrapper.text()).toContain('This client has no saved cards. Enter a new card below.');
    const host = wrapper.find('.pay-card-entry').element as HTMLElement;
    type(host, 'number', '4242424242424242');
    type(host, 'expiry', '1230');
    type(host, 'cvc', '123');
    await wrapper.find('.pay-actions button').trigger('click');
    await flushPromises();
    expect(created.bodies[0]).toMatchObject({ token: 'tok_visa' });
    expect(service.submitPayment.mock.calls[0][0].transaction.paymentMethodId).toBe('pm_new');

    await wrapper.find('select[name="merchant"]').setValue('ma-paypal');
    await flushPromises();
    expect(wrapper.find('.pay-card-entry').element.children).toHaveLength(0);
    expect(wrapper.text()).toContain('New cards can only be entered with a Stripe merchant account.');
  });

  it('fails a form collection with a new card under a PayPal merchant', async () => {
    resources.merchantAccounts = [{ id: 'ma-paypal', name: 'Demo PayPal', gateway: 'PayPal', default: true }];
    service.listClientPaymentMethods.mockResolvedValue([]);
    const wrapper = mount(CollectionPanel, {
      props: { variant: 'form', mode: 'edit', reservation, total: 100, clientUid: 'client-ava' }, attachTo: document.body,
    });
    await flushPromises();
    await wrapper.find('input[name="amount"]').setValue('10');
    await wrapper.find('.pay-actions button').trigger('click');
    await flushPromises();
    expect(wrapper.text()).toContain('Choose a Stripe merchant account to enter a new card.');
    expect(service.submitPayment).not.toHaveBeenCalled();
  });

  it('refunds and deletes by position in the full list', async () => {
    const wrapper = mount(CollectionPanel, {
      props: { variant: 'form', mode: 'edit', reservation, total: 100, clientUid: 'client-ava' }, attachTo: document.body,
    });
    await flushPromises();
    // The form lists active transactions: the card collection shows second but is third in the record.
    await wrapper.find('button[aria-label="Refund transaction"]').trigger('click');
    const dialog = document.body.querySelector('dialog[open]')!;
    dialog.querySelector('form')!.dispatchEvent(new Event('submit'));
    await flushPromises();
    expect(service.refundPayment.mock.calls[0][0]).toMatchObject({ refundedId: 'TR-3', amountToRefund: 50, partial: false });
    expect(wrapper.text()).toContain('Transaction refunded.');

    await wrapper.find('button[aria-label="Delete manual transaction"]').trigger('click');
    const confirm = [...document.body.querySelectorAll('dialog[open] button')].find((b) => b.textContent === 'Delete') as HTMLButtonElement;
    confirm.click();
    await flushPromises();
    expect(service.deletePayment.mock.calls[0][0]).toMatchObject({ deletedId: 'TR-2', resId: 'r1', targetPrice: 100 });
  });
});
