import { describe, expect, it, vi } from 'vitest';
import type { GeocodeAnswer, LatLng } from '@/platform/types';
import { createGeocodeQueue } from './geocode-queue';

describe('reverse geocoding queue', () => {
  it('asks one position key at a time, each key once, and ignores failures', async () => {
    const pending: Array<{ point: LatLng; resolve: (a: GeocodeAnswer) => void; reject: (e: Error) => void }> = [];
    const reverseGeocode = vi.fn((point: LatLng) => new Promise<GeocodeAnswer>((resolve, reject) => { pending.push({ point, resolve, reject }); }));
    const found: Array<[string, string]> = [];
    const queue = createGeocodeQueue({ reverseGeocode }, (key, address) => found.push([key, address]));
    const place = (address: string) => ({ status: 'OK', results: [{ placeId: '', name: '', formattedAddress: address, location: null, types: [], addressComponents: [] }] });

    queue.request({ lat: 40.71281, lng: -74.00601 });
    queue.request({ lat: 40.71284, lng: -74.00604 });
    queue.request({ lat: 40.75, lng: -73.98 });
    queue.request({ lat: 40.6, lng: -73.9 });
    expect(reverseGeocode).toHaveBeenCalledTimes(1);
    pending[0].reject(new Error('quota'));
    await vi.waitFor(() => expect(reverseGeocode).toHaveBeenCalledTimes(2));
    pending[1].resolve(place('Times Square'));
    await vi.waitFor(() => expect(reverseGeocode).toHaveBeenCalledTimes(3));
    queue.stop();
    pending[2].resolve(place('Late answer'));
    await Promise.resolve();
    expect(found).toEqual([['40.7500,-73.9800', 'Times Square']]);
    queue.request({ lat: 1, lng: 1 });
    expect(reverseGeocode).toHaveBeenCalledTimes(3);
  });

  it('does nothing where the provider has no reverse geocoder', () => {
    const queue = createGeocodeQueue({}, () => { throw new Error('never'); });
    expect(() => queue.request({ lat: 1, lng: 2 })).not.toThrow();
  });
});
