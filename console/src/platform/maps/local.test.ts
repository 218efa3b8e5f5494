import { describe, expect, it } from 'vitest';
import { createLocalHttp } from '../local/http';
import { createLocalMaps } from './local';

/** A fake backend: answers by path, records every request address and its bearer token. */
function fakeBackend(answers: Record<string, [number, unknown]>) {
  const seen: { url: URL; auth: string | null }[] = [];
  const fetchImpl = (async (input: string | URL, init?: RequestInit) => {
    const url = new URL(String(input));
    seen.push({ url, auth: new Headers(init?.headers).get('Authorization') });
    const [status, body] = answers[url.pathname] ?? [404, { status: 'NOT_FOUND', message: 'no route' }];
    return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
  }) as typeof fetch;
  const maps = createLocalMaps(createLocalHttp('http://127.0.0.1:9', fetchImpl), async () => 'token-1', 'http://127.0.0.1:9/styles/liberty');
  return { maps, seen };
}

const place = {
  place_id: 'g-jfk', name: 'John F. Kennedy International Airport', formatted_address: 'Queens, NY 11430, USA',
  geometry: { location: { lat: 40.6413, lng: -73.7781 } }, types: ['airport'],
  address_components: [{ long_name: '11430', short_name: '11430', types: ['postal_code'] }],
};

describe('local maps adapter', () => {
  it('asks the autocomplete route with the input and one session until a new one starts', async () => {
    const { maps, seen } = fakeBackend({
      '/api/geo/places/autocomplete': [200, { status: 'OK', predictions: [{ place_id: 'g-jfk', description: 'JFK Airport, Queens', main_text: 'JFK', secondary_text: 'Queens', types: ['airport'] }] }],
    });
    const search = maps.createPlaceSearch();
    const [first] = await search.suggest('jf k&');
    await search.suggest('jfk');
    search.newSession();
    await search.suggest('jfk');
    expect(first).toMatchObject({ id: 'g-jfk', primary: 'JFK', secondary: 'Queens', description: 'JFK Airport, Queens', types: ['airport'] });
    expect(seen[0].url.searchParams.get('input')).toBe('jf k&');
    expect(seen[0].auth).toBe('Bearer token-1');
    const sessions = seen.map((request) => request.url.searchParams.get('sessiontoken'));
    expect(sessions[0]).toBe(sessions[1]);
    expect(sessions[2]).not.toBe(sessions[1]);
  });

  it.each([
    ['the failure text of the backend', [503, { status: 'UNKNOWN_ERROR', message: 'Offline places service failed (test query).' }], 'Offline places service failed (test query).'],
    ['a status that is not a success', [200, { status: 'INVALID_REQUEST', predictions: [] }], 'Google Places predictions failed (INVALID_REQUEST).'],
  ] as const)('suggestions fail with %s', async (_name, answer, message) => {
    const { maps } = fakeBackend({ '/api/geo/places/autocomplete': answer as [number, unknown] });
    await expect(maps.createPlaceSearch().suggest('fail!')).rejects.toThrow(message);
  });

  it('reads details and geocoding results as places', async () => {
    const { maps } = fakeBackend({
      '/api/geo/places/details': [200, { status: 'OK', result: place }],
      '/api/geo/geocode': [200, { status: 'OK', results: [place] }],
    });
    const expected = { placeId: 'g-jfk', formattedAddress: 'Queens, NY 11430, USA', location: { lat: 40.6413, lng: -73.7781 } };
    const search = maps.createPlaceSearch();
    expect(await search.details({ id: 'g-jfk', primary: '', secondary: '', description: '', types: [], source: 'predictions', raw: null })).toMatchObject(expected);
    expect((await maps.geocode('JFK')).results[0]).toMatchObject(expected);
  });

  it('sends directions points as coordinates or text, stopovers joined by |', async () => {
    const { maps, seen } = fakeBackend({
      '/api/geo/directions': [200, { status: 'OK', routes: [{ legs: [
        { distance: { value: 100, text: '0.1 mi' }, duration: { value: 10 }, start_location: { lat: 1, lng: 2 }, end_location: { lat: 3, lng: 4 } },
        { distance: { value: 200, text: '0.1 mi' }, duration: { value: 20 }, start_location: { lat: 3, lng: 4 }, end_location: { lat: 5, lng: 6 } },
      ], overview_path: [{ lat: 1, lng: 2 }, { lat: 5, lng: 6 }] }] }],
    });
    const answer = await maps.directions({ origin: { lat: 40.5, lng: -73.5 }, destination: 'Penn Station', waypoints: ['A|B street'] });
    expect(seen[0].url.searchParams.get('origin')).toBe('40.5,-73.5');
    expect(seen[0].url.searchParams.get('destination')).toBe('Penn Station');
    expect(seen[0].url.searchParams.get('waypoints')).toBe('A|B street');
    expect(answer.route?.legs.map((leg) => leg.distanceMeters)).toEqual([100, 200]);
    expect(answer.route?.path).toHaveLength(2);
  });
});
