import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import { defineComponent, h, ref } from 'vue';
import type { MapsService, PlaceResult, PlaceSuggestion } from '@/platform/types';
import GooglePlaceField from './GooglePlaceField.vue';
import { mapsServiceKey, placeRecord, suggestionIcon, suggestionLabel } from './place-field';

function suggestion(id: string, types: string[], description = `${id} description`): PlaceSuggestion {
  return { id, primary: id, secondary: 'New York', description, types, source: 'predictions', raw: null };
}

function placeOf(id: string, components: PlaceResult['addressComponents']): PlaceResult {
  return { placeId: id, name: id, formattedAddress: `${id}, formatted`, location: { lat: 40.64, lng: -73.78 }, types: [], addressComponents: components };
}

/** A maps port whose answers the test releases one by one. */
function fakeMaps() {
  const queries: string[] = [];
  const pending: { query: string; resolve: (list: PlaceSuggestion[]) => void; reject: (err: Error) => void }[] = [];
  let sessions = 0;
  const details = vi.fn(async (s: PlaceSuggestion) => placeOf(s.id, s.id === 'nopostal' ? [] : [{ longText: '11430', shortText: '11430', types: ['postal_code'] }]));
  const maps: MapsService = {
    provider: 'offline',
    styleUrl: '',
    createPlaceSearch: () => ({
      suggest: (query) => new Promise((resolve, reject) => { queries.push(query); pending.push({ query, resolve, reject }); }),
      details,
      newSession: () => void (sessions += 1),
    }),
    geocode: async () => ({ status: 'ZERO_RESULTS', results: [] }),
    directions: async () => ({ status: 'ZERO_RESULTS', route: null }),
  };
  return { maps, queries, pending, details, sessions: () => sessions };
}

let wrapper: VueWrapper | null = null;
afterEach(() => { wrapper?.unmount(); wrapper = null; vi.useRealTimers(); });
beforeEach(() => vi.useFakeTimers());

function mountField(maps: MapsService) {
  const events: { name: string; value?: unknown }[] = [];
  const Host = defineComponent(() => {
    const text = ref('');
    return () => h(GooglePlaceField, {
      modelValue: text.value,
      label: 'Pickup',
      'onUpdate:modelValue': (value: string) => { text.value = value; events.push({ name: 'update', value }); },
      onDirty: () => events.push({ name: 'dirty' }),
      onSelect: (value: unknown) => events.push({ name: 'select', value }),
    });
  });
  wrapper = mount(Host, { attachTo: document.body, global: { provide: { [mapsServiceKey as symbol]: maps } } });
  const input = wrapper.get('input');
  return { wrapper, input, events };
}

async function type(input: ReturnType<VueWrapper['get']>, value: string) {
  await input.setValue(value);
}

describe('place search field', () => {
  it('sends nothing for one character and one request 240 ms after the second', async () => {
    const fake = fakeMaps();
    const { input } = mountField(fake.maps);
    await input.trigger('focus');
    await type(input, 'J');
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.queries).toEqual([]);
    await type(input, 'JF');
    await vi.advanceTimersByTimeAsync(239);
    expect(fake.queries).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.queries).toEqual(['JF']);
  });

  it('drops a late answer to an older request', async () => {
    const fake = fakeMaps();
    const { input, wrapper: w } = mountField(fake.maps);
    await input.trigger('focus');
    await type(input, 'JF');
    await vi.advanceTimersByTimeAsync(240);
    await type(input, 'JFK');
    await vi.advanceTimersByTimeAsync(240);
    fake.pending[1].resolve([suggestion('new', ['airport'])]);
    await vi.advanceTimersByTimeAsync(0);
    fake.pending[0].resolve([suggestion('old', ['lodging'])]);
    await vi.advanceTimersByTimeAsync(0);
    expect(w.findAll('.place-option-main').map((o) => o.text())).toEqual(['new']);
  });

  it('shows at most 6 suggestions with their icons, the first active', async () => {
    const fake = fakeMaps();
    const { input, wrapper: w } = mountField(fake.maps);
    await input.trigger('focus');
    await type(input, 'New');
    await vi.advanceTimersByTimeAsync(240);
    fake.pending[0].resolve([
      suggestion('a', ['airport', 'establishment']), suggestion('b', ['lodging']), suggestion('c', ['train_station']),
      suggestion('d', ['street_address']), suggestion('e', ['bus_station']), suggestion('f', ['hotel_x']), suggestion('g', []),
    ]);
    await vi.advanceTimersByTimeAsync(0);
    const options = w.findAll('[role="option"]');
    expect(options.map((o) => o.attributes('data-icon'))).toEqual(['flight', 'hotel', 'directions_transit', 'location_on', 'directions_transit', 'hotel']);
    expect(options[0].attributes('aria-selected')).toBe('true');
  });

  it('selects by keyboard: a place record with postal code, then a new session', async () => {
    const fake = fakeMaps();
    const { input, events } = mountField(fake.maps);
    await input.trigger('focus');
    await type(input, 'JFK');
    await vi.advanceTimersByTimeAsync(240);
    fake.pending[0].resolve([suggestion('jfk', ['airport'], 'JFK Airport, Queens'), suggestion('nopostal', [])]);
    await vi.advanceTimersByTimeAsync(0);
    await input.trigger('keydown', { key: 'ArrowUp' }); // wraps to the last
    await input.trigger('keydown', { key: 'ArrowDown' }); // and back to the first
    await input.trigger('keydown', { key: 'Enter' });
    await vi.advanceTimersByTimeAsync(0);
    expect(events.filter((e) => e.name === 'select')).toEqual([{
      name: 'select',
      value: { reference: 'jfk', formatted_address: 'JFK Airport, Queens', description: 'JFK Airport, Queens', postalCode: '11430', coordinates: { lat: 40.64, lng: -73.78 } },
    }]);
    expect(events.at(-2)).toEqual({ name: 'update', value: 'JFK Airport, Queens' });
    expect(fake.sessions()).toBe(1);
  });

  it('clearing emits dirty and an empty value, and no select', async () => {
    const fake = fakeMaps();
    const { input, wrapper: w, events } = mountField(fake.maps);
    await type(input, 'Penn');
    events.length = 0;
    await w.get('button[aria-label="Clear location"]').trigger('click');
    expect(events).toEqual([{ name: 'dirty' }, { name: 'update', value: '' }]);
    expect(document.activeElement).toBe(input.element);
    await vi.advanceTimersByTimeAsync(1000);
    expect(fake.queries).toEqual([]); // the pending search was cancelled
  });

  it('shows a failed search in the menu and keeps the typed text', async () => {
    const fake = fakeMaps();
    const { input, wrapper: w } = mountField(fake.maps);
    await input.trigger('focus');
    await type(input, 'fail! here');
    await vi.advanceTimersByTimeAsync(240);
    fake.pending[0].reject(new Error('Offline places service failed (test query).'));
    await vi.advanceTimersByTimeAsync(0);
    expect(w.get('.place-empty').text()).toBe('Offline places service failed (test query).');
    expect((input.element as HTMLInputElement).value).toBe('fail! here');
  });
});

describe('place record and label rules', () => {
  it.each([
    ['description', { description: 'Full', primary: 'A', secondary: 'B' }, 'Full'],
    ['blank description', { description: '  ', primary: 'A', secondary: 'B' }, 'A, B'],
    ['no secondary', { description: '', primary: 'A', secondary: '' }, 'A'],
  ])('label from %s', (_name, s, label) => expect(suggestionLabel(s)).toBe(label));

  it.each([
    ['no postal component', [], null],
    ['empty postal text', [{ longText: ' ', shortText: '', types: ['postal_code'] }], null],
    ['first postal component', [{ longText: '10001', shortText: '', types: ['postal_code'] }, { longText: '99999', shortText: '', types: ['postal_code'] }], '10001'],
  ])('postal code with %s', (_name, components, postal) => {
    expect(placeRecord(suggestion('x', []), placeOf('x', components)).postalCode).toBe(postal);
  });

  it('labels from the fetched address, else the main text, when the suggestion has none', () => {
    const bare = { ...suggestion('x', []), description: '', primary: '', secondary: '' };
    expect(placeRecord(bare, placeOf('x', [])).formatted_address).toBe('x, formatted');
    expect(placeRecord({ ...bare, primary: '' }, { ...placeOf('x', []), formattedAddress: '' }).formatted_address).toBe('');
  });

  it('icon rule is by substring, in order', () => {
    expect(suggestionIcon(['airport', 'lodging'])).toBe('flight');
    expect(suggestionIcon(['subway_transit_stop'])).toBe('directions_transit');
  });
});
