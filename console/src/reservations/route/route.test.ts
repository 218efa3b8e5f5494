import { describe, expect, it, vi } from 'vitest';
import type { DirectionsAnswer, MapsService } from '@/platform/types';
import { createFormRouteCalculator, distanceText, type FormRouteInput } from './form-route';
import { planRoute, readCoordinates, stopQuery } from './route-reading';

describe('coordinate reader', () => {
  it.each([
    ['pair lat, lng', [40.7, -74.0], { lat: 40.7, lng: -74.0 }],
    ['pair lng, lat', [-74.0, 40.7], { lat: 40.7, lng: -74.0 }],
    ['pair with a longitude beyond 90 first', [-118.4, 33.9], { lat: 33.9, lng: -118.4 }],
    ['pair with a longitude beyond 90 second', [33.9, -118.4], { lat: 33.9, lng: -118.4 }],
    ['coordinates record', { coordinates: { lat: 40.64, lng: -73.78 } }, { lat: 40.64, lng: -73.78 }],
    ['geometry.location with functions', { geometry: { location: { lat: () => 40.75, lng: () => -73.99 } } }, { lat: 40.75, lng: -73.99 }],
    ['geometry.coordinates GeoJSON pair', { geometry: { coordinates: [-73.87, 40.77] } }, { lat: 40.77, lng: -73.87 }],
    ['stored geo point', { position: { _latitude: 40.69, _longitude: -74.17 } }, { lat: 40.69, lng: -74.17 }],
    ['the object itself', { latitude: 41.0, lon: -73.7 }, { lat: 41.0, lng: -73.7 }],
    ['typed but never geocoded', { formatted_address: 'x', coordinates: { lat: null, lng: null } }, null],
    ['nothing', 'Penn Station', null],
  ])('%s', (_name, value, expected) => expect(readCoordinates(value)).toEqual(expected));
});

const jfk = { formatted_address: 'JFK', coordinates: { lat: 40.64, lng: -73.78 } };
const penn = { formatted_address: 'Penn Station', coordinates: { lat: 40.75, lng: -73.99 } };
const stop = { formatted_address: 'Times Square', coordinates: { lat: 40.758, lng: -73.985 }, waitingTime: 5 };

describe('route plan', () => {
  it.each([
    ['a stored path of 2 points with a stop draws the path, source direct', { pu: jfk, do: penn, waypoints: [stop], path: [[40.64, -73.78], [40.75, -73.99]], distanceMeters: 25000 }, 2, 'direct', 25000],
    ['a stored path of many points, source stored', { pu: jfk, do: penn, path: [jfk.coordinates, stop.coordinates, penn.coordinates] }, 3, 'stored', null],
    ['no path: the straight line through the stop, source stored', { pu: jfk, do: penn, waypoints: [stop] }, 3, 'stored', null],
    ['no path, no stops: direct', { pickup: jfk, dropoff: penn }, 2, 'direct', null],
    ['the form route view', { route: { pu: jfk, destination: penn, stops: [stop], path: [], distanceMeters: 9 } }, 3, 'stored', 9],
  ])('%s', (_name, reservation, points, source, distance) => {
    const plan = planRoute(reservation, false);
    expect(plan.line).toHaveLength(points);
    expect(plan.summary).toEqual({ distanceMeters: distance, durationSeconds: null, source, pending: false });
  });

  it('is pending only when driving routing is asked and both ends have coordinates', () => {
    expect(planRoute({ pu: jfk, do: penn }, true).summary.pending).toBe(true);
    expect(planRoute({ pu: jfk, do: { formatted_address: 'typed' } }, true).summary.pending).toBe(false);
  });

  it('routes a stop by coordinates, else by its text', () => {
    expect(stopQuery(stop)).toEqual({ lat: 40.758, lng: -73.985 });
    expect(stopQuery({ location: { formattedAddress: 'Grand Central' } })).toBe('Grand Central');
    expect(stopQuery({})).toBeNull();
  });
});

function fakeMaps(directions: () => Promise<DirectionsAnswer>) {
  const geocoded: string[] = [];
  const maps: MapsService = {
    provider: 'offline', styleUrl: '',
    createPlaceSearch: () => { throw new Error('unused'); },
    geocode: async (address) => {
      geocoded.push(address);
      if (address === 'Nowhere') return { status: 'ZERO_RESULTS', results: [] };
      return { status: 'OK', results: [{ placeId: `g-${address}`, name: address, formattedAddress: `${address}, NY`, location: { lat: 40.7, lng: -73.9 }, types: [], addressComponents: [] }] };
    },
    directions: vi.fn(directions),
  };
  return { maps, geocoded };
}

const okRoute: DirectionsAnswer = {
  status: 'OK',
  route: { legs: [{ distanceMeters: 10000, distanceText: '', durationSeconds: 600, start: null, end: null }, { distanceMeters: 6093, distanceText: '', durationSeconds: 300, start: null, end: null }], path: [{ lat: 1, lng: 2 }, { lat: 3, lng: 4 }] },
};

function calculator(input: FormRouteInput, maps: MapsService, unit = 'mi') {
  const reports: [string, string][] = [];
  const stored: unknown[] = [];
  const state = { input };
  const calc = createFormRouteCalculator({
    maps, read: () => state.input, validate: () => null, distanceUnit: () => unit,
    store: (route) => stored.push(route), calculating: () => undefined, report: (kind, text) => reports.push([kind, text]),
  });
  return { calc, reports, stored, state };
}

const selected = { reference: 'p-jfk', formatted_address: 'JFK', description: 'JFK', postalCode: '11430', coordinates: { lat: 40.64, lng: -73.78 } };

describe('form route calculation', () => {
  it('reuses a selected place whose text is unchanged and geocodes typed text', async () => {
    const { maps, geocoded } = fakeMaps(async () => okRoute);
    const { calc, reports, stored } = calculator({
      pickupText: 'JFK', pickupPlace: selected, dropoffText: 'Penn Station', dropoffPlace: null,
      stops: [{ key: 's1', text: 'Times Square', place: null, waitingTime: 10 }, { key: 's2', text: '  ', place: null, waitingTime: 0 }],
    }, maps);
    expect(await calc.calculate()).toBe(true);
    expect(geocoded).toEqual(['Penn Station', 'Times Square']);
    expect((stored[0] as { miles: number }).miles).toBeCloseTo(16093 / 1609.344, 9);
    expect(stored[0]).toMatchObject({ pu: selected, distanceMeters: 16093, stops: [{ reference: 'g-Times Square', waitingTime: 10 }] });
    expect(reports.at(-1)).toEqual(['success', 'Route calculated: 10.00 mi']);
  });

  it('geocodes a selected place whose text was edited', async () => {
    const { maps, geocoded } = fakeMaps(async () => okRoute);
    const { calc } = calculator({ pickupText: 'JFK Terminal 4', pickupPlace: selected, dropoffText: 'Penn Station', dropoffPlace: null, stops: [] }, maps);
    await calc.calculate();
    expect(geocoded).toEqual(['JFK Terminal 4', 'Penn Station']);
  });

  it('discards the result when the drop-off changes meanwhile', async () => {
    let release: (a: DirectionsAnswer) => void = () => undefined;
    const { maps } = fakeMaps(() => new Promise((resolve) => (release = resolve)));
    const { calc, stored, state } = calculator({ pickupText: 'JFK', pickupPlace: selected, dropoffText: 'Penn Station', dropoffPlace: null, stops: [] }, maps);
    const running = calc.calculate();
    await vi.waitFor(() => expect(maps.directions).toHaveBeenCalled());
    state.input = { ...state.input, dropoffText: 'Grand Central' };
    release(okRoute);
    expect(await running).toBe(false);
    expect(stored).toEqual([]);
  });

  it.each([
    ['an address not found', 'Nowhere', okRoute, 'Address not found: Nowhere'],
    ['directions failing', 'Penn Station', { status: 'ZERO_RESULTS', route: null }, 'Route calculation failed (ZERO_RESULTS).'],
  ] as const)('reports %s', async (_name, dropoff, answer, message) => {
    const { maps } = fakeMaps(async () => answer as DirectionsAnswer);
    const { calc, reports } = calculator({ pickupText: 'JFK', pickupPlace: selected, dropoffText: dropoff, dropoffPlace: null, stops: [] }, maps);
    expect(await calc.calculate()).toBe(false);
    expect(reports.at(-1)).toEqual(['error', message]);
  });

  it.each([
    [16093.44, 'mi', '10.00 mi'], [16093.44, 'km', '16.09 km'], [null, 'mi', 'Not calculated'],
  ])('distance text of %s in %s', (meters, unit, text) => expect(distanceText(meters, unit)).toBe(text));
});
