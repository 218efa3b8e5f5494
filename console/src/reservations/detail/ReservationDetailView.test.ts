import { beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { defineComponent, h } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import type { DocumentData } from '@/platform/types';

// The reservation service, e-mail service and store, driven by hand; child screens are stubs.
const fake = vi.hoisted(() => ({
  getReservation: vi.fn(),
  listJobLogs: vi.fn(),
  loadOffers: vi.fn(),
  listCompanyCollection: vi.fn(),
  listReservationMails: vi.fn(),
  listEmailActions: vi.fn(),
  record: null as null | ((record: DocumentData) => void),
  recordError: null as null | ((failure: Error) => void),
  stopped: [] as string[],
}));
vi.mock('@/reservations/reservations', async (original) => ({
  ...(await original<object>()),
  getReservation: fake.getReservation,
  listJobLogs: fake.listJobLogs,
  loadOffers: fake.loadOffers,
  listCompanyCollection: fake.listCompanyCollection,
  watchReservation: (_id: string, onData: (r: DocumentData) => void, onError: (f: Error) => void) => {
    fake.record = onData;
    fake.recordError = onError;
    return () => fake.stopped.push('record');
  },
  watchJobLogs: () => () => fake.stopped.push('logs'),
}));
vi.mock('@/reservations/email/email-service', () => ({ listReservationMails: fake.listReservationMails, listEmailActions: fake.listEmailActions }));
vi.mock('@/core/company-resources', () => ({
  companyResources: { statuses: [{ id: 'st-ok', type: 'reservation', name: 'Confirmed' }, { id: 'st-x', type: 'reservation', name: 'Canceled' }], dispatchers: [] },
  loadCompanyResources: async () => undefined,
}));
const stub = (name: string) => ({
  __esModule: true,
  default: defineComponent({ name, inheritAttrs: false, setup: (_props, { attrs }) => () => h('div', { class: name, 'data-open': String(attrs.open), 'data-mode': String(attrs.mode) }) }),
});
vi.mock('@/reservations/assignment/ReservationAssignmentDialog.vue', () => stub('assignment-stub'));
vi.mock('@/reservations/assignment/FlashAssignmentDialog.vue', () => stub('flash-stub'));
vi.mock('@/reservations/route/ReservationRouteMap.vue', () => stub('map-stub'));
vi.mock('@/reservations/flights/ReservationFlightInfo.vue', () => stub('flight-stub'));
vi.mock('@/reservations/pricing/ReservationRateTable.vue', () => stub('rates-stub'));
vi.mock('@/reservations/payments/CollectionPanel.vue', () => stub('payments-stub'));

const { default: ReservationDetailView } = await import('../ReservationDetailView.vue');
const { pageContext } = await import('@/core/page-context');

const stored = { id: 'res-1042', readableId: 1042, reservationStatus: 'st-ok', pu: { formatted_address: 'JFK' }, do: { description: 'Midtown' }, offers: [] };

async function open(address: string) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [{ path: '/reservations/:id', component: ReservationDetailView }, { path: '/reservations', component: { render: () => null } }],
  });
  await router.push(address);
  await router.isReady();
  const wrapper = mount({ render: () => h('main', [h((router.currentRoute.value.matched[0].components as { default: object }).default)]) }, {
    global: { plugins: [router] },
  });
  return { wrapper, router };
}

beforeEach(() => {
  vi.clearAllMocks();
  fake.stopped = [];
  fake.getReservation.mockResolvedValue({ ...stored });
  fake.listJobLogs.mockRejectedValue(new Error('no index'));
  fake.loadOffers.mockResolvedValue([{ id: 'offer-1', name: 'Nadia Brooks', code: 'C-1' }]);
  fake.listCompanyCollection.mockRejectedValue(new Error('denied'));
  fake.listReservationMails.mockRejectedValue(new Error('404'));
  fake.listEmailActions.mockResolvedValue([{ key: 'confirmation' }]);
});

describe('ReservationDetailView', () => {
  it('loads by number, side lists falling back to empty, then opens the dialog the address asks for', async () => {
    let settle: (r: DocumentData) => void = () => undefined;
    fake.getReservation.mockReturnValue(new Promise((resolve) => { settle = resolve; }));
    const { wrapper } = await open('/reservations/1042?tab=dispatch&mode=offers');
    await flushPromises();
    expect(pageContext.detailLabel).toBe('#1042');
    expect(wrapper.find('.assignment-stub').exists()).toBe(false);
    settle({ ...stored });
    await flushPromises();
    expect(fake.getReservation).toHaveBeenCalledWith('1042');
    expect(fake.loadOffers).toHaveBeenCalledWith('res-1042');
    const tabs = wrapper.findAll('[role="tab"]').map((t) => t.findAll('span:not(.material-icons)').map((s) => s.text()).join(' '));
    expect(tabs).toEqual(['Overview', 'Rates & taxes', 'Client & passengers 0', 'Dispatch & offers 1', 'Payments 0', 'Emails 0', 'Job logs 0', 'All data']);
    expect(wrapper.find('[role="tab"][aria-selected="true"]').text()).toContain('Dispatch & offers');
    expect(wrapper.find('.assignment-stub').attributes()).toMatchObject({ 'data-open': 'true', 'data-mode': 'offers' });
    expect(wrapper.text()).toContain('JFK → Midtown');
    wrapper.unmount();
  });

  it('follows the watched document, reports its deletion, and stops both watchers and the breadcrumb on leaving', async () => {
    const { wrapper } = await open('/reservations/res-1042');
    await flushPromises();
    const cancel = wrapper.findAll('button').find((b) => b.text() === 'Cancel')!;
    expect(cancel.attributes('disabled')).toBeUndefined();
    fake.record!({ ...stored, reservationStatus: 'st-x', offers: [{ code: 'A' }, { code: 'B' }] });
    await flushPromises();
    expect(cancel.attributes('disabled')).toBeDefined();
    expect(wrapper.text()).toContain('Dispatch & offers2');
    fake.recordError!(new Error('This reservation no longer exists.'));
    await flushPromises();
    expect(wrapper.find('[role="alert"]').text()).toContain('This reservation no longer exists.');
    wrapper.unmount();
    expect(fake.stopped.sort()).toEqual(['logs', 'record']);
    expect(pageContext.detailLabel).toBe('');
  });

  it('shows the fallback message when the reservation cannot be read, and "Try again" reads it again', async () => {
    fake.getReservation.mockRejectedValueOnce(new Error(''));
    const { wrapper } = await open('/reservations/9999');
    await flushPromises();
    const banner = wrapper.find('[role="alert"]');
    expect(banner.text()).toContain('Unable to load the reservation.');
    await banner.find('button').trigger('click');
    await flushPromises();
    expect(fake.getReservation).toHaveBeenCalledTimes(2);
    expect(wrapper.find('[role="alert"]').exists()).toBe(false);
    expect(wrapper.find('h1').text()).toBe('#1042');
    wrapper.unmount();
  });
});
