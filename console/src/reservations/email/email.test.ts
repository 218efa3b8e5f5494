import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import {
  emailCount, isValidAdditionalEmail, mailRecipient, mailState, previewsOf, recipientLabel, sendLabel, type Preview,
} from './email-display';

// A fake company API: each call is recorded and answered by a promise the test settles.
interface Call { method: string; path: string; body: unknown; resolve: (value: unknown) => void; reject: (error: unknown) => void }
const fake = vi.hoisted(() => ({ calls: [] as Call[] }));
function record(method: string) {
  return (path: string, body?: unknown) => new Promise((resolve, reject) => fake.calls.push({ method, path, body, resolve, reject }));
}
vi.mock('@/core/api', () => ({ api: { get: record('GET'), post: record('POST') } }));
vi.mock('@/core/session', () => ({ sessionStore: { user: { uid: 'co-1', email: 'a@x.test', activeRole: 'company-admin' } } }));

const service = await import('./email-service');
const { useEmailDialog, noteRebuildMillis } = await import('./email-dialog');
const { default: ReservationEmailDialog } = await import('./ReservationEmailDialog.vue');

const mails = (...keys: string[]) => ({ mails: keys.map((key) => ({ recipientKey: key, to: `${key}@x.test`, subject: `For ${key}`, html: `<p>${key}</p>` })) });
const previews = (...tos: string[]): Preview[] => tos.map((to, i) => ({ recipientKey: `k${i}`, to }));
const last = () => fake.calls[fake.calls.length - 1];

beforeEach(() => { fake.calls = []; });
afterEach(() => { vi.useRealTimers(); });

describe('e-mail service', () => {
  it.each([
    ['history', () => service.listReservationMails('res 1'), 'GET', 'reservations/res%201/mails', undefined],
    ['actions', () => service.listEmailActions('res-1'), 'GET', 'reservations/res-1/email-notifications', { userReservationTenantUid: 'co-1' }],
    ['preview', () => service.previewEmailNotification('res-1', { action: { key: 'receipt' }, selectedRecipientKeys: [], note: '  hi ', additionalEmail: ' ', additionalTemplateRecipientKey: 'k0' }),
      'POST', 'reservations/res-1/email-notifications/preview', { userReservationTenantUid: 'co-1', type: 'receipt', selectedRecipientKeys: [], note: 'hi' }],
    ['send', () => service.sendEmailNotification('res-1', { action: 'confirmation', selectedRecipientKeys: ['k0'], additionalEmail: 'b@x.test', additionalTemplateRecipientKey: 'k0' }),
      'POST', 'reservations/res-1/email-notifications/send', { userReservationTenantUid: 'co-1', type: 'confirmation', selectedRecipientKeys: ['k0'], additionalEmail: 'b@x.test', additionalTemplateRecipientKey: 'k0' }],
  ])('%s goes to the reservation\'s route with the documented body', (_name, call, method, path, body) => {
    void call();
    expect(last()).toMatchObject({ method, path, body });
  });

  it.each([
    [{ mails: [{ id: 'a' }] }], [{ items: [{ id: 'a' }] }], [{ data: { mails: [{ id: 'a' }] } }], [{ data: [{ id: 'a' }] }], [[{ id: 'a' }]],
  ])('reads the history from %j', async (answer) => {
    const pending = service.listReservationMails('r');
    last().resolve(answer);
    expect((await pending).map((m) => m.id)).toEqual(['a']);
  });

  it('refuses a blank reservation id without calling the API', () => {
    expect(() => service.previewEmailNotification(' ', { action: 'x', selectedRecipientKeys: [] })).toThrow('A reservation ID is required.');
    expect(fake.calls).toHaveLength(0);
  });
});

describe('e-mail dialog rules', () => {
  it.each([
    ['', true], ['ops@x.test', true], ['  ops@x.test  ', true], ['ops@x', false], ['a b@x.test', false], ['a@b@x.test', false],
    ['a,b@x.test', false], ['<a@x.test>', false], ['a;b@x.test', false], ['a@x.test\n', false], [`${'a'.repeat(250)}@x.te`, false],
  ])('additional address %j valid: %s', (value, valid) => {
    expect(isValidAdditionalEmail(value)).toBe(valid);
  });

  it.each([
    ['two selected, extra equals one of them (any case)', ['k0', 'k1'], 'B@X.test', 2],
    ['two selected, a new extra address', ['k0', 'k1'], 'c@x.test', 3],
    ['an invalid extra address is not counted', ['k0', 'k1'], 'c@x', 2],
    ['the extra matches only an unselected preview', ['k0'], 'b@x.test', 2],
    ['nothing selected, extra only', [], 'c@x.test', 1],
    ['a list `to` is matched entry by entry', ['k2'], 'd@x.test', 1],
  ])('%s', (_name, selected, extra, n) => {
    const shown = [...previews('a@x.test', 'b@x.test'), { recipientKey: 'k2', to: ['c@x.test', 'd@x.test'] }];
    expect(emailCount(shown, selected, extra)).toBe(n);
  });

  it('words the send button, the recipient labels and the history lines', () => {
    expect([sendLabel(1), sendLabel(2)]).toEqual(['Send 1 email', 'Send 2 emails']);
    expect(recipientLabel({ recipientLabel: 'client_contact-person' })).toBe('Client Contact Person');
    expect(recipientLabel({ recipientType: 'passenger' })).toBe('Passenger');
    expect(recipientLabel({})).toBe('Recipient');
    expect(mailRecipient({ recipientLabel: 'Client', to: ['a@x.test', 'b@x.test'] })).toBe('Client · a@x.test, b@x.test');
    expect(mailRecipient({ email: 'c@x.test' })).toBe('Recipient · c@x.test');
    expect([mailState({ delivery: { state: 'SUCCESS' }, status: 'queued' }), mailState({ sent: true }), mailState({})]).toEqual(['SUCCESS', 'Sent', 'Queued']);
    expect(previewsOf({ data: [{ to: 'a@x.test' }, { recipientKey: 'own' }] }).map((p) => p.recipientKey)).toEqual(['recipient-0', 'own']);
  });
});

describe('e-mail dialog', () => {
  function dialog() {
    const sent: string[] = [];
    const d = useEmailDialog({ reservationId: () => 'res-1', onSent: (message) => sent.push(message) });
    return { d, sent };
  }

  it('selects every recipient of the first answer, then keeps the chosen keys that still exist', async () => {
    const { d } = dialog();
    void d.open({ key: 'confirmation', label: 'Confirmation' });
    expect(d.state.loading).toBe(true);
    expect(last().body).toMatchObject({ type: 'confirmation', selectedRecipientKeys: [] });
    last().resolve(mails('client', 'passenger', 'driver'));
    await flushPromises();
    expect(d.state.selectedRecipientKeys).toEqual(['client', 'passenger', 'driver']);
    d.toggleRecipient('passenger');
    d.state.selectedIndex = 2;
    void d.buildPreview();
    expect(d.state.refreshing).toBe(true);
    expect(last().body).toMatchObject({ selectedRecipientKeys: ['client', 'driver'] });
    last().resolve(mails('client', 'passenger'));
    await flushPromises();
    expect(d.state.selectedRecipientKeys).toEqual(['client']);
    expect(d.state.selectedIndex).toBe(0);
  });

  it('shows only the newest preview when answers arrive out of order', async () => {
    const { d } = dialog();
    void d.open({ key: 'confirmation' });
    const first = last();
    void d.buildPreview();
    const second = last();
    second.resolve(mails('newest'));
    await flushPromises();
    first.resolve(mails('stale-a', 'stale-b'));
    await flushPromises();
    expect(d.state.previews.map((p) => p.recipientKey)).toEqual(['newest']);
    expect(d.state.loading || d.state.refreshing).toBe(false);
    first.reject(new Error('late failure'));
    await flushPromises();
    expect(d.state.previewError).toBe('');
  });

  it('rebuilds the preview 500 ms after the last note keystroke, and closing cancels it', async () => {
    vi.useFakeTimers();
    const { d } = dialog();
    void d.open({ key: 'confirmation' });
    last().resolve(mails('client'));
    await flushPromises();
    const before = fake.calls.length;
    for (const text of ['H', 'He', 'Hey']) {
      d.state.note = text;
      d.noteChanged();
      vi.advanceTimersByTime(noteRebuildMillis - 1);
    }
    expect(fake.calls).toHaveLength(before);
    vi.advanceTimersByTime(1);
    expect(fake.calls).toHaveLength(before + 1);
    expect(last().body).toMatchObject({ note: 'Hey' });
    d.state.note = 'Hey!';
    d.noteChanged();
    d.close();
    vi.advanceTimersByTime(noteRebuildMillis * 2);
    expect(fake.calls).toHaveLength(before + 1);
  });

  it('sends with the shown preview as template and reports the queued count', async () => {
    const { d, sent } = dialog();
    void d.open({ key: 'confirmation' });
    last().resolve(mails('client', 'passenger'));
    await flushPromises();
    d.state.selectedIndex = 1;
    d.state.additionalEmail = 'ops@x.test';
    expect(d.count.value).toBe(3);
    const sending = d.send();
    expect(last()).toMatchObject({
      path: 'reservations/res-1/email-notifications/send',
      body: { selectedRecipientKeys: ['client', 'passenger'], additionalEmail: 'ops@x.test', additionalTemplateRecipientKey: 'passenger' },
    });
    d.close();
    expect(d.state.show).toBe(true);
    last().resolve({ data: { queuedCount: 1 } });
    await sending;
    expect(sent).toEqual(['1 email queued correctly.']);
    expect(d.state.show).toBe(false);
  });

  it('keeps the dialog open with the message when sending fails; nothing is sent while the count is 0 or the address invalid', async () => {
    const { d, sent } = dialog();
    void d.open({ key: 'confirmation' });
    last().resolve(mails('client'));
    await flushPromises();
    d.state.additionalEmail = 'not an address';
    expect(d.canSend.value).toBe(false);
    d.state.additionalEmail = '';
    d.toggleRecipient('client');
    expect(d.canSend.value).toBe(false);
    const before = fake.calls.length;
    await d.send();
    expect(fake.calls).toHaveLength(before);
    d.toggleRecipient('client');
    const sending = d.send();
    last().reject({});
    await sending;
    expect(d.state.error).toBe('Could not send this email notification.');
    expect(d.state.show).toBe(true);
    expect(sent).toEqual([]);
  });
});

describe('ReservationEmailDialog', () => {
  it('renders the API HTML in a frame that may not run scripts', async () => {
    const wrapper = mount(ReservationEmailDialog, { props: { reservationId: 'res-1', action: null }, attachTo: document.body });
    await wrapper.setProps({ action: { key: 'confirmation', label: 'Booking confirmation' } });
    last().resolve({ mails: [{ recipientKey: 'client', recipientLabel: 'client_contact', to: 'a@x.test', subject: 'Booked', html: '<p>Hi</p><script>parent.x=1</script>' }] });
    await flushPromises();
    await nextTick();
    const frame = document.body.querySelector('iframe')!;
    expect(frame.getAttribute('sandbox')).toBe('allow-same-origin');
    expect(frame.getAttribute('title')).toBe('Email notification preview');
    expect(frame.getAttribute('srcdoc')).toContain('<p>Hi</p>');
    expect(document.body.textContent).toContain('Booking confirmation');
    expect(document.body.textContent).toContain('Client Contact');
    expect(document.body.textContent).toContain('Send 1 email');
    wrapper.unmount();
  });
});

describe('ReservationEmailPanel', () => {
  it('reads its own lists, shows an unavailable action disabled with its reason, and re-reads the history after a send', async () => {
    const { default: ReservationEmailPanel } = await import('./ReservationEmailPanel.vue');
    const wrapper = mount(ReservationEmailPanel, { props: { reservationId: 'res-1', reservation: null, variant: 'form' }, attachTo: document.body });
    const mailsCall = fake.calls.find((c) => c.path.endsWith('/mails'))!;
    const actionsCall = fake.calls.find((c) => c.path.endsWith('/email-notifications'))!;
    mailsCall.resolve({ mails: [] });
    actionsCall.resolve({ actions: [
      { key: 'receipt', label: 'Payment receipt', available: false, unavailableReason: 'No collection yet.' },
      { key: 'confirmation', label: 'Confirmation' },
    ] });
    await flushPromises();
    const [receipt, confirmation] = wrapper.findAll('button.email-button');
    expect(receipt.attributes('disabled')).toBeDefined();
    expect(receipt.attributes('title')).toBe('No collection yet.');
    expect(receipt.text()).toBe('Unavailable');
    expect(wrapper.text()).toContain('No collection yet.');
    expect(wrapper.text()).toContain('Emails sent for this reservation will appear here.');

    await confirmation.trigger('click');
    last().resolve(mails('client'));
    await flushPromises();
    const send = [...document.body.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Send 1 email')!;
    send.click();
    last().resolve({ queuedCount: 1 });
    await flushPromises();
    expect(last().path).toBe('reservations/res-1/mails');
    last().resolve({ mails: [{ id: 'm1', subject: 'Booked', recipientLabel: 'Client', to: ['client@x.test'], status: 'queued' }] });
    await flushPromises();
    expect(wrapper.text()).toContain('1 email queued correctly.');
    expect(wrapper.text()).toContain('Client · client@x.test');
    expect(wrapper.emitted('update:mails')?.[0]?.[0]).toHaveLength(1);
    wrapper.unmount();
  });
});
