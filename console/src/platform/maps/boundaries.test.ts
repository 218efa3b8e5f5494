import { describe, expect, it, vi } from 'vitest';
import { createBoundaryLookup } from './boundaries';

describe('boundary lookup', () => {
  it('asks part-of with the key, geometry and coordinates; a failing status names itself', async () => {
    const fetchImpl = vi.fn(async (url: string | URL | Request) => {
      const status = String(url).includes('lat=1') ? 500 : 200;
      return new Response(JSON.stringify({ type: 'FeatureCollection', features: [{ properties: { categories: ['a'] } }] }), { status });
    });
    const partOf = createBoundaryLookup('https://b.test/', 'KEY', fetchImpl as typeof fetch);
    await expect(partOf({ lat: 40.5, lng: -74.25 })).resolves.toEqual({ features: [{ properties: { categories: ['a'] } }] });
    const url = new URL(String(fetchImpl.mock.calls[0][0]));
    expect(url.origin + url.pathname).toBe('https://b.test/v1/boundaries/part-of');
    expect(Object.fromEntries(url.searchParams)).toEqual({ apiKey: 'KEY', geometry: 'geometry_10000', lat: '40.5', lon: '-74.25' });
    await expect(partOf({ lat: 1, lng: 2 })).rejects.toThrow('Boundary service failed (500).');
  });
});
