import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import { nextTick } from 'vue';
import MaterialDateTimePicker from './MaterialDateTimePicker.vue';
import MaterialDateRangePicker from './MaterialDateRangePicker.vue';
import ConfirmationDialog from './ConfirmationDialog.vue';

const mounted: VueWrapper[] = [];
function attach<T extends VueWrapper>(wrapper: T): T {
  mounted.push(wrapper);
  return wrapper;
}

/** The open modal dialog (the test setup stands in for jsdom's missing showModal). */
function dialog(): HTMLElement {
  return document.body.querySelector('dialog[open]') as HTMLElement;
}

function button(label: string): HTMLButtonElement {
  const found = [...dialog().querySelectorAll('button')].find(
    (element) => element.textContent?.trim() === label || element.getAttribute('aria-label') === label,
  );
  if (!found) throw new Error(`no button ${label}`);
  return found;
}

async function click(element: HTMLElement): Promise<void> {
  element.click();
  await nextTick();
}

function day(date: string): HTMLButtonElement {
  return dialog().querySelector(`[data-date="${date}"]`) as HTMLButtonElement;
}

afterEach(() => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount());
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('MaterialDateTimePicker', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-10T23:30:00Z'));
  });

  it('shows an impossible date as "Select date" and opens the dialog on today', async () => {
    const wrapper = attach(mount(MaterialDateTimePicker, { props: { date: '2026-02-30', time: '7:05', timeZone: 'UTC' }, attachTo: document.body }));
    expect(wrapper.text()).toContain('Select date');
    expect(wrapper.text()).toContain('7:05 AM');
    await wrapper.get('[data-trigger="date"]').trigger('click');
    expect(dialog().getAttribute('aria-label')).toBe('Select pickup date');
    expect(dialog().textContent).toContain('Tuesday, March 10');
    expect(day('2026-03-10').getAttribute('aria-pressed')).toBe('true');
  });

  it('picks the zone\'s today, which may already be tomorrow', async () => {
    const wrapper = attach(mount(MaterialDateTimePicker, { props: { date: '2026-03-01', timeZone: 'Asia/Tokyo' }, attachTo: document.body }));
    await wrapper.get('[data-trigger="date"]').trigger('click');
    await click(button('Today'));
    await click(button('Set date'));
    expect(wrapper.emitted('update:date')).toEqual([['2026-03-11']]);
    expect(wrapper.emitted('change')).toHaveLength(1);
    expect(dialog()).toBeNull();
  });

  it.each([
    ['AM', '00:05'],
    ['PM', '12:05'],
  ])('12 and %s give %s', async (period, value) => {
    const wrapper = attach(mount(MaterialDateTimePicker, { props: { time: '24:00' }, attachTo: document.body }));
    expect(wrapper.text()).toContain('Select time');
    await wrapper.get('[data-trigger="time"]').trigger('click');
    await click(button('12'));
    await click(button('05'));
    await click(button(period));
    await click(button('Set time'));
    expect(wrapper.emitted('update:time')).toEqual([[value]]);
  });

  it('refuses an exact minute of 75', async () => {
    const wrapper = attach(mount(MaterialDateTimePicker, { props: { time: '09:15' }, attachTo: document.body }));
    await wrapper.get('[data-trigger="time"]').trigger('click');
    await click(button('Choose minute'));
    const exact = dialog().querySelector('input') as HTMLInputElement;
    expect(exact.getAttribute('aria-label')).toBe('Exact minute, zero to fifty-nine');
    exact.value = '75';
    exact.dispatchEvent(new Event('input'));
    await nextTick();
    expect(button('Set time').disabled).toBe(true);
  });

  it('labels a date-only picker with its context and clears on request', async () => {
    const wrapper = attach(mount(MaterialDateTimePicker, {
      props: { date: '2026-01-05', dateOnly: true, contextLabel: 'Expiry', clearable: true },
      attachTo: document.body,
    }));
    expect(wrapper.text()).toContain('Expiry');
    expect(wrapper.text()).toContain('Mon, Jan 5, 2026');
    expect(wrapper.find('[data-trigger="time"]').exists()).toBe(false);
    await wrapper.get('[aria-label="Clear date and time"]').trigger('click');
    expect(wrapper.emitted()).toMatchObject({ 'update:date': [['']], 'update:time': [['']], change: [[]] });
    await wrapper.get('[data-trigger="date"]').trigger('click');
    expect(dialog().getAttribute('aria-label')).toBe('Select expiry date');
    expect(dialog().textContent).toContain('Expiry date');
  });

  it('opens modally (the browser keeps Tab inside), closes on Escape and returns focus to the trigger', async () => {
    const showModal = vi.spyOn(HTMLDialogElement.prototype, 'showModal');
    const wrapper = attach(mount(MaterialDateTimePicker, { props: { date: '2026-01-05' }, attachTo: document.body }));
    const trigger = wrapper.get('[data-trigger="date"]').element as HTMLButtonElement;
    trigger.focus();
    await wrapper.get('[data-trigger="date"]').trigger('click');
    await nextTick();
    expect(showModal).toHaveBeenCalledTimes(1);
    expect(showModal.mock.contexts[0]).toBe(dialog());
    expect(document.activeElement).toBe(dialog());
    dialog().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    await nextTick();
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });
});

describe('MaterialDateRangePicker', () => {
  it('clears a last day before the new first day and refuses an earlier last day', async () => {
    const wrapper = attach(mount(MaterialDateRangePicker, { props: { from: '2026-02-20', to: '2026-03-01' }, attachTo: document.body }));
    expect(wrapper.text()).toContain('Feb 20, 2026');
    await wrapper.get('[data-trigger="from"]').trigger('click');
    expect(dialog().getAttribute('aria-label')).toBe('Select report date range');
    await click(button('Next month'));
    await click(day('2026-03-10'));
    expect(wrapper.emitted()).toMatchObject({ 'update:from': [['2026-03-10']], 'update:to': [['']], change: [[]] });
    expect(dialog().textContent).toContain('Now choose the last day');
    expect(day('2026-03-05').disabled).toBe(true);
    await click(day('2026-03-05'));
    expect(wrapper.emitted('update:to')).toHaveLength(1);
    await click(day('2026-03-12'));
    expect(wrapper.emitted('update:to')![1]).toEqual(['2026-03-12']);
    expect(wrapper.emitted('complete')).toHaveLength(1);
    expect(dialog()).toBeNull();
  });

  it('clears the range and stays open on the first day', async () => {
    const wrapper = attach(mount(MaterialDateRangePicker, { props: { from: '2026-02-20', to: '2026-03-01' }, attachTo: document.body }));
    await wrapper.get('[data-trigger="to"]').trigger('click');
    await click(button('Clear range'));
    expect(wrapper.emitted()).toMatchObject({ 'update:from': [['']], 'update:to': [['']], complete: [[]] });
    expect(dialog().textContent).toContain('Choose the first day');
    expect(dialog().textContent).toContain('From date');
  });
});

describe('ConfirmationDialog', () => {
  it('cancels by Escape or backdrop (not by a press inside), except while busy', async () => {
    const wrapper = attach(mount(ConfirmationDialog, { props: { open: true, title: 'Delete client', message: 'This cannot be undone.' }, attachTo: document.body }));
    await nextTick();
    expect(document.activeElement).toBe(dialog());
    (dialog().querySelector('.confirm-message') as HTMLElement).click();
    expect(wrapper.emitted('cancel')).toBeUndefined();
    dialog().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(wrapper.emitted('cancel')).toHaveLength(1);

    await wrapper.setProps({ busy: true });
    dialog().dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    dialog().click(); // a press on the backdrop lands on the dialog element itself
    expect(wrapper.emitted('cancel')).toHaveLength(1);
    expect(button('Deleting…').disabled).toBe(true);
  });
});

/** A whole press (pointer, mouse, click) on an element, as a user's press sends it. */
async function press(target: Element): Promise<void> {
  const at = { bubbles: true, cancelable: true, composed: true, clientX: 4000, clientY: 4000, button: 0 };
  // jsdom has no PointerEvent; a mouse event of the pointer type carries the same fields.
  const Pointer = typeof PointerEvent === 'function' ? PointerEvent : MouseEvent;
  target.dispatchEvent(new Pointer('pointerdown', at));
  target.dispatchEvent(new MouseEvent('mousedown', at));
  target.dispatchEvent(new Pointer('pointerup', at));
  target.dispatchEvent(new MouseEvent('mouseup', at));
  target.dispatchEvent(new MouseEvent('click', at));
  await nextTick();
}

/** What lies around a modal panel: its <dialog> (whose backdrop a press outside hits) or its backdrop element. */
const aroundDialog = () => dialog().closest('dialog') ?? dialog().parentElement!;

describe('a press outside a picker', () => {
  it.each([
    ['the date picker', () => mount(MaterialDateTimePicker, { props: { date: '2026-01-05' }, attachTo: document.body }), '[data-trigger="date"]',
      () => dialog(), () => aroundDialog()],
    ['the time picker', () => mount(MaterialDateTimePicker, { props: { time: '09:15' }, attachTo: document.body }), '[data-trigger="time"]',
      () => dialog(), () => aroundDialog()],
    ['the date range picker', () => mount(MaterialDateRangePicker, { props: { from: '2026-02-20' }, attachTo: document.body }), '[data-trigger="from"]',
      () => dialog(), () => aroundDialog()],
  ])('closes %s without a choice; a press inside keeps it open', async (_name, make, trigger, panel, outside) => {
    const elsewhere = document.body.appendChild(Object.assign(document.createElement('button'), { className: 'outside-control' }));
    try {
      const wrapper = attach(make());
      await wrapper.get(trigger).trigger('click');
      await nextTick();
      const open = panel();
      expect(open).not.toBeNull();
      // A heading or the list itself: inside, but no control.
      await press(open!.querySelector('h2') ?? open!);
      expect(panel()).not.toBeNull();
      await press(outside());
      expect(panel()).toBeNull();
      expect(Object.keys(wrapper.emitted()).filter((name) => name.startsWith('update:'))).toEqual([]);
    } finally {
      elsewhere.remove();
    }
  });
});
