import { describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import type { DirectionsAnswer, MapsService } from '@/platform/types';
import { mapsServiceKey } from '@/widgets/place-field';
import type { MarkerPlace } from './route-map-view';

// The renderer needs WebGL; the map's drawing calls are recorded instead (the e2e test draws for real).
const drawn = vi.hoisted(() => ({ markers: [] as MarkerPlace[][], lines: [] as unknown[][] }));
vi.mock('./route-map-view', () => ({
  createRouteMapView: () => ({
    ready: Promise.resolve(),
    setMarkers: (places: MarkerPlace[]) => drawn.markers.push([...places]),
    setLine: (points: unknown[]) => drawn.lines.push([...points]),
    remove: () => undefined,
  }),
}));

const { default: ReservationRouteMap } = await import('./ReservationRouteMap.vue');

const reservation = {
  pu: { coordinates: { lat: 40.64, lng: -73.78 } },
  waypoints: [{ formatted_address: 'Times Square' }],
  do: { coordinates: { lat: 40.75, lng: -73.99 } },
  path: [{ lat: 40.64, lng: -73.78 }, { lat: 40.7, lng: -73.9 }, { lat: 40.75, lng: -73.99 }],
  distanceMeters: 20000,
};

function mountMap(answer: DirectionsAnswer | Error) {
  drawn.markers.length = 0;
  drawn.lines.length = 0;
  const directions = vi.fn(async () => { if (answer instanceof Error) throw answer; return answer; });
  const maps = { provider: 'offline', styleUrl: 'style', directions, geocode: vi.fn(), createPlaceSearch: vi.fn() } as unknown as MapsService;
  const wrapper = mount(ReservationRouteMap, {
    props: { reservation, calculateDrivingRoute: true },
    global: { provide: { [mapsServiceKey as symbol]: maps } },
  });
  return { wrapper, directions };
}

const stored = { distanceMeters: 20000, durationSeconds: null, source: 'stored' };

describe('route map drawing', () => {
  it('draws the stored path, then the driving route with its summary', async () => {
    const { wrapper, directions } = mountMap({
      status: 'OK',
      route: {
        legs: [
          { distanceMeters: 9000, distanceText: '', durationSeconds: 900, start: null, end: { lat: 40.758, lng: -73.985 } },
          { distanceMeters: 2000, distanceText: '', durationSeconds: 300, start: null, end: { lat: 40.75, lng: -73.99 } },
        ],
        path: [{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }],
      },
    });
    await flushPromises();
    expect(directions).toHaveBeenCalledWith({ origin: reservation.pu.coordinates, destination: reservation.do.coordinates, waypoints: ['Times Square'] }, 'map');
    expect(drawn.lines[0]).toEqual(reservation.path);
    expect(drawn.lines.at(-1)).toEqual([{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }]);
    // The stop without coordinates gets its marker at the first leg's end.
    expect(drawn.markers.at(-1)!.map((m) => m.text)).toEqual(['P', '1', 'D']);
    expect(drawn.markers.at(-1)![1].point).toEqual({ lat: 40.758, lng: -73.985 });
    expect(wrapper.emitted('routeSummary')).toEqual([
      [{ ...stored, pending: true }],
      [{ distanceMeters: 11000, durationSeconds: 1200, source: 'google', pending: false }],
    ]);
  });

  it.each([
    ['a status other than OK', { status: 'ZERO_RESULTS', route: null }, 'Driving route unavailable (ZERO_RESULTS). Showing the stored route.'],
    ['a failure without message', new Error(''), 'Driving route unavailable. Showing the stored route.'],
  ] as const)('keeps the stored route after %s', async (_name, answer, message) => {
    const { wrapper } = mountMap(answer as DirectionsAnswer | Error);
    await flushPromises();
    expect(wrapper.get('.route-map-error').text()).toBe(message);
    expect(wrapper.emitted('routeSummary')!.at(-1)).toEqual([{ ...stored, pending: false }]);
    expect(drawn.lines).toEqual([reservation.path]);
  });
});
