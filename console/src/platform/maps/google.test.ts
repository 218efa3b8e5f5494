import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createGoogleMaps, createGoogleMapsLoader, createMapScriptWait, mapsScriptUrl } from './google';

/* eslint-disable @typescript-eslint/no-explicit-any */
type FakeWindow = { google?: { maps?: any } };

function fakeHost() {
  const win: FakeWindow = {};
  return { host: { window: win as any, document }, win };
}

const mapsScripts = () => [...document.querySelectorAll('script')].filter((s) => (s.getAttribute('src') ?? '').includes('/maps/api/js'));

beforeEach(() => { for (const script of document.querySelectorAll('script')) script.remove(); });

describe('script loader', () => {
  it('adds one marked script with the key and parameters, shared by every caller', async () => {
    const { host, win } = fakeHost();
    const load = createGoogleMapsLoader('  key with/slash ', host);
    const first = load();
    const second = load();
    expect(mapsScripts()).toHaveLength(1);
    const script = mapsScripts()[0];
    expect(script.getAttribute('data-tessaro-google-maps')).toBe('true');
    expect(script.async).toBe(true);
    const url = new URL(script.src);
    expect(url.pathname).toBe('/maps/api/js');
    expect(url.search).toBe('?key=key%20with%2Fslash&libraries=places&v=weekly&loading=async');
    win.google = { maps: { marker: 'ns' } };
    script.dispatchEvent(new Event('load'));
    await expect(first).resolves.toEqual({ marker: 'ns' });
    await expect(second).resolves.toEqual({ marker: 'ns' });
  });

  it('keeps a failed attempt failed and never adds a second script', async () => {
    const { host } = fakeHost();
    const load = createGoogleMapsLoader('k', host);
    const first = load();
    mapsScripts()[0].dispatchEvent(new Event('error'));
    await expect(first).rejects.toThrow('Google Maps could not be loaded.');
    await expect(load()).rejects.toThrow('Google Maps could not be loaded.');
    expect(mapsScripts()).toHaveLength(1);
  });

  it('waits for a script already on the page instead of adding one', async () => {
    const foreign = document.createElement('script');
    foreign.src = 'https://maps.googleapis.com/maps/api/js?key=other';
    document.head.appendChild(foreign);
    const { host } = fakeHost();
    const loading = createGoogleMapsLoader('k', host)();
    expect(mapsScripts()).toEqual([foreign]);
    foreign.dispatchEvent(new Event('load'));
    await expect(loading).rejects.toThrow('Google Maps loaded without the Places library.');
  });

  it('resolves at once when the namespace is already there', async () => {
    const { host, win } = fakeHost();
    win.google = { maps: { ready: true } };
    await expect(createGoogleMapsLoader('k', host)()).resolves.toEqual({ ready: true });
    expect(mapsScripts()).toHaveLength(0);
  });

  it('builds the address from the trimmed, encoded key', () => {
    expect(mapsScriptUrl(' a&b ')).toBe('https://maps.googleapis.com/maps/api/js?key=a%26b&libraries=places&v=weekly&loading=async');
  });
});

describe("route map's wait for a loading script", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['namespace appears after two polls', 160, 'resolves'],
    ['namespace never appears', null, 'rejects'],
  ])('%s', async (_name, appearsAt, outcome) => {
    vi.useFakeTimers();
    const existing = document.createElement('script');
    existing.src = 'https://maps.googleapis.com/maps/api/js?key=k';
    document.head.appendChild(existing);
    const { host, win } = fakeHost();
    const waiting = createMapScriptWait('k', host)();
    const settled = waiting.then(() => 'resolves', (err: Error) => err.message);
    if (appearsAt !== null) {
      await vi.advanceTimersByTimeAsync(appearsAt - 1);
      win.google = { maps: {} };
    }
    await vi.advanceTimersByTimeAsync(11_900);
    if (outcome === 'rejects') {
      let done = false;
      void settled.then(() => (done = true));
      await Promise.resolve();
      expect(done).toBe(false); // still waiting before 12 s
      await vi.advanceTimersByTimeAsync(200);
      expect(await settled).toBe('Google Maps could not be loaded.');
    } else {
      expect(await settled).toBe('resolves');
    }
    expect(mapsScripts()).toHaveLength(1);
  });
});

/** A namespace with the newer suggestion interface and/or the older services. */
function fakeNamespace(options: {
  newer?: 'ok' | 'fails';
  older?: { status: string; predictions?: any[] } | null;
  details?: { status: string; result?: any };
}) {
  const calls: string[] = [];
  const places: any = {
    AutocompleteSessionToken: class { readonly id = Math.random(); },
  };
  if (options.newer) {
    places.AutocompleteSuggestion = {
      async fetchAutocompleteSuggestions(request: any) {
        calls.push(`newer ${request.input}`);
        if (options.newer === 'fails') throw new Error('newer interface down');
        return { suggestions: [{ placePrediction: { placeId: 'n1', text: { text: 'JFK Airport, Queens' }, mainText: { text: 'JFK' }, secondaryText: { text: 'Queens' }, types: ['airport'] } }] };
      },
    };
  }
  if (options.older) {
    const older = options.older;
    places.AutocompleteService = class {
      getPlacePredictions(request: any, done: (p: any, s: string) => void) {
        calls.push(`older ${request.input}`);
        done(older.predictions ?? null, older.status);
      }
    };
  }
  places.PlacesService = class {
    getDetails(request: any, done: (r: any, s: string) => void) {
      calls.push(`details ${request.placeId}`);
      done(options.details?.result ?? null, options.details?.status ?? 'OK');
    }
  };
  return { maps: { importLibrary: async (name: string) => (name === 'places' ? places : null) }, calls };
}

function mapsWith(namespace: any) {
  const { host, win } = fakeHost();
  win.google = { maps: namespace };
  return createGoogleMaps({ key: 'k', styleUrl: 'style', host });
}

describe('place search', () => {
  const olderPrediction = { place_id: 'o1', description: 'Penn Station, New York', structured_formatting: { main_text: 'Penn Station', secondary_text: 'New York' }, types: ['transit_station'] };

  it('falls back to the older prediction service when the newer interface fails', async () => {
    const { maps, calls } = fakeNamespace({ newer: 'fails', older: { status: 'OK', predictions: [olderPrediction] } });
    const found = await mapsWith(maps).createPlaceSearch().suggest('pen');
    expect(calls).toEqual(['newer pen', 'older pen']);
    expect(found.map((s) => [s.id, s.primary, s.secondary, s.source])).toEqual([['o1', 'Penn Station', 'New York', 'predictions']]);
  });

  it('fails with the newer interface\'s error when there is no older service', async () => {
    const { maps } = fakeNamespace({ newer: 'fails', older: null });
    await expect(mapsWith(maps).createPlaceSearch().suggest('pen')).rejects.toThrow('newer interface down');
  });

  it('reads the newer interface\'s predictions', async () => {
    const { maps } = fakeNamespace({ newer: 'ok', older: { status: 'OK' } });
    const [first] = await mapsWith(maps).createPlaceSearch().suggest('jfk');
    expect(first).toMatchObject({ id: 'n1', primary: 'JFK', secondary: 'Queens', description: 'JFK Airport, Queens', types: ['airport'], source: 'suggestions' });
  });

  it.each([
    ['OK', null, []],
    ['ZERO_RESULTS', null, []],
    ['OVER_QUERY_LIMIT', 'Google Places predictions failed (OVER_QUERY_LIMIT).', null],
    ['REQUEST_DENIED', 'Google Places predictions failed (REQUEST_DENIED).', null],
  ])('older status %s', async (status, message, result) => {
    const { maps } = fakeNamespace({ older: { status } });
    const search = mapsWith(maps).createPlaceSearch().suggest('ab');
    if (message) await expect(search).rejects.toThrow(message);
    else await expect(search).resolves.toEqual(result);
  });

  it.each([
    ['NOT_FOUND', { place_id: 'x' }, 'Google Place details failed (NOT_FOUND).'],
    ['OK', null, 'Google Place details failed (OK).'],
  ])('older details status %s fails with the status text', async (status, result, message) => {
    const { maps } = fakeNamespace({ older: { status: 'OK', predictions: [olderPrediction] }, details: { status, result } });
    const search = mapsWith(maps).createPlaceSearch();
    const [suggestion] = await search.suggest('pen');
    await expect(search.details(suggestion)).rejects.toThrow(message);
  });

  it('reads older details with function coordinates and components', async () => {
    const result = {
      place_id: 'o1', name: 'Penn Station', formatted_address: 'Penn Station, New York, NY 10001',
      geometry: { location: { lat: () => 40.75, lng: () => -73.99 } },
      address_components: [{ long_name: '10001', short_name: '10001', types: ['postal_code'] }],
    };
    const { maps } = fakeNamespace({ older: { status: 'OK', predictions: [olderPrediction] }, details: { status: 'OK', result } });
    const search = mapsWith(maps).createPlaceSearch();
    const [suggestion] = await search.suggest('pen');
    expect(await search.details(suggestion)).toMatchObject({
      placeId: 'o1', formattedAddress: 'Penn Station, New York, NY 10001', location: { lat: 40.75, lng: -73.99 },
      addressComponents: [{ longText: '10001', shortText: '10001', types: ['postal_code'] }],
    });
  });
});

describe('directions', () => {
  it('answers the status without a route unless OK, and reads legs and path', async () => {
    let status = 'ZERO_RESULTS';
    const requests: any[] = [];
    const namespace = {
      TravelMode: { DRIVING: 'DRIVING' },
      DirectionsService: class {
        route(request: any, done: (r: any, s: string) => void) {
          requests.push(request);
          done({ routes: [{ legs: [{ distance: { value: 1000, text: '0.6 mi' }, duration: { value: 60 }, start_location: { lat: () => 1, lng: () => 2 }, end_location: { lat: 3, lng: 4 } }], overview_path: [{ lat: () => 1, lng: () => 2 }, { lat: () => 3, lng: () => 4 }] }] }, status);
        }
      },
    };
    const maps = mapsWith(namespace);
    const request = { origin: { lat: 1, lng: 2 }, destination: 'Somewhere', waypoints: ['Stop A'] };
    expect(await maps.directions(request)).toEqual({ status: 'ZERO_RESULTS', route: null });
    status = 'OK';
    expect(await maps.directions(request)).toEqual({
      status: 'OK',
      route: { legs: [{ distanceMeters: 1000, distanceText: '0.6 mi', durationSeconds: 60, start: { lat: 1, lng: 2 }, end: { lat: 3, lng: 4 } }], path: [{ lat: 1, lng: 2 }, { lat: 3, lng: 4 }] },
    });
    expect(requests[0]).toMatchObject({ waypoints: [{ location: 'Stop A', stopover: true }], travelMode: 'DRIVING' });
  });
});
