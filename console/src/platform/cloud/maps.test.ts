import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlaceResult } from '../maps/types';
import { createCloudMaps } from './maps';

/* eslint-disable @typescript-eslint/no-explicit-any */

/** A google.maps namespace with only what the widget and the geocoder use. */
function fakeNamespace() {
  const widgets: { input: HTMLInputElement; options: any; fire: (place: unknown) => void; removed: boolean }[] = [];
  class Autocomplete {
    private handler: (() => void) | null = null;
    private place: unknown = null;
    constructor(input: HTMLInputElement, options: any) {
      const entry = { input, options, removed: false, fire: (place: unknown) => { this.place = place; this.handler?.(); } };
      widgets.push(entry);
      this.entry = entry;
    }
    entry: (typeof widgets)[number];
    addListener(event: string, handler: () => void) {
      expect(event).toBe('place_changed');
      this.handler = handler;
      return { remove: () => { this.handler = null; this.entry.removed = true; } };
    }
    getPlace() { return this.place; }
  }
  const namespace = {
    places: { Autocomplete },
    Geocoder: class { geocode(_request: unknown, done: (results: unknown[], status: string) => void) { done([], 'ZERO_RESULTS'); } },
  };
  return { namespace, widgets };
}

const mapsScripts = () => [...document.querySelectorAll('script')].filter((s) => (s.getAttribute('src') ?? '').includes('/maps/api/js'));
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => { for (const script of document.querySelectorAll('script')) script.remove(); });

describe('the cloud maps autocomplete widget', () => {
  it('loads the library once for every input and the geocoder, then asks Places for the five fields', async () => {
    const win: { google?: { maps?: any } } = {};
    const maps = createCloudMaps({ key: 'k', styleUrl: 'style', host: { window: win as any, document } });
    const inputs = [document.createElement('input'), document.createElement('input')];
    inputs.forEach((input) => maps.attachAutocomplete?.(input, () => {}));
    const geocoded = maps.geocode('Queens');
    expect(mapsScripts()).toHaveLength(1);

    const { namespace, widgets } = fakeNamespace();
    win.google = { maps: namespace };
    mapsScripts()[0].dispatchEvent(new Event('load'));
    await expect(geocoded).resolves.toEqual({ status: 'ZERO_RESULTS', results: [] });
    await flush();
    expect(widgets.map((w) => w.input)).toEqual(inputs);
    expect(widgets[0].options).toEqual({ fields: ['address_components', 'formatted_address', 'geometry', 'name', 'types'] });
    expect(mapsScripts()).toHaveLength(1);
  });

  it('reports a chosen place only with a location, and stops at detach', async () => {
    const { namespace, widgets } = fakeNamespace();
    const maps = createCloudMaps({ key: 'k', styleUrl: 'style', host: { window: { google: { maps: namespace } } as any, document } });
    const chosen = vi.fn<(place: PlaceResult) => void>();
    const detach = maps.attachAutocomplete!(document.createElement('input'), chosen);
    await flush();

    widgets[0].fire({ name: 'Typed only' });
    widgets[0].fire({
      place_id: 'p1', name: 'Bronx', formatted_address: 'The Bronx, NY, USA', types: ['sublocality'],
      geometry: { location: { lat: () => 40.84, lng: () => -73.86 } },
      address_components: [{ long_name: 'The Bronx', short_name: 'Bronx', types: ['sublocality'] }],
    });
    expect(chosen).toHaveBeenCalledTimes(1);
    expect(chosen.mock.calls[0][0]).toEqual({
      placeId: 'p1', name: 'Bronx', formattedAddress: 'The Bronx, NY, USA', location: { lat: 40.84, lng: -73.86 }, types: ['sublocality'],
      addressComponents: [{ longText: 'The Bronx', shortText: 'Bronx', types: ['sublocality'] }],
    });

    detach();
    expect(widgets[0].removed).toBe(true);
    const late = maps.attachAutocomplete!(document.createElement('input'), chosen);
    late();
    await flush();
    expect(widgets).toHaveLength(1);
  });
});
