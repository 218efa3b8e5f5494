import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { defineComponent, h, ref } from 'vue';
import { indexAirlines, type AirlineRecord } from './airlines';

const airline = (id: string, name: string, iata: string, icao: string): AirlineRecord =>
  ({ id, name, alias: '', iata, icao, callsign: '', country: 'United States', active: 'Y' });
const table = indexAirlines([airline('24', 'American Airlines', 'AA', 'AAL'), airline('3029', 'JetBlue Airways', 'B6', 'JBU'), airline('2009', 'Delta Air Lines', 'DL', 'DAL')]);
const load = vi.hoisted(() => vi.fn());
vi.mock('./airlines', async (original) => ({ ...(await original<typeof import('./airlines')>()), loadAirlines: load }));

const { default: AirlineAutocomplete } = await import('./AirlineAutocomplete.vue');

let wrapper: VueWrapper | null = null;
afterEach(() => { wrapper?.unmount(); wrapper = null; load.mockReset(); });

function mountPicker() {
  load.mockResolvedValue(table);
  const events: unknown[][] = [];
  const Host = defineComponent(() => {
    const text = ref('');
    return () => h(AirlineAutocomplete, {
      modelValue: text.value,
      'onUpdate:modelValue': (value: string) => { text.value = value; events.push(['text', value]); },
      onSelect: (value: AirlineRecord | null) => events.push(['select', value?.icao ?? null]),
    });
  });
  wrapper = mount(Host, { attachTo: document.body });
  return { input: wrapper.get('input'), events, w: wrapper };
}

describe('airline picker', () => {
  it('reads the table once on focus; typing forgets the chosen airline; Enter picks the highlighted one', async () => {
    const { input, events, w } = mountPicker();
    await input.trigger('focus');
    await flushPromises();
    expect(w.findAll('[role="option"]')).toHaveLength(3); // empty text: the first ones
    await input.setValue('air');
    expect(events).toEqual([['text', 'air'], ['select', null]]);
    expect(w.findAll('[role="option"]').map((o) => o.find('.airline-name').text())).toEqual(['American Airlines', 'JetBlue Airways', 'Delta Air Lines']);
    await input.trigger('keydown', { key: 'ArrowUp' }); // wraps to the last
    await input.trigger('keydown', { key: 'Enter' });
    expect(events.slice(2)).toEqual([['text', 'Delta Air Lines'], ['select', 'DAL']]);
    expect(input.attributes('aria-expanded')).toBe('false');
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('says when nothing matches, and the clear button empties the text with the menu kept open', async () => {
    const { input, events, w } = mountPicker();
    await input.trigger('focus');
    await input.setValue('zzz');
    await flushPromises();
    expect(w.get('.airline-note').text()).toBe('No airlines match “zzz”.');
    events.length = 0;
    await w.get('button[aria-label="Clear airline"]').trigger('click');
    expect(events).toEqual([['text', ''], ['select', null]]);
    expect(input.attributes('aria-expanded')).toBe('true');
  });
});
