/**
 * The administrative-boundary lookup ("part-of"): every boundary containing a point, as GeoJSON.
 * The request is the same in both builds; only its base address differs (the hosted service, or
 * the local backend's bundled boundaries).
 */
import type { BoundaryAnswer, LatLng } from './types';

export const boundaryMessages = {
  failed: (status: number) => `Boundary service failed (${status}).`,
} as const;

export function createBoundaryLookup(
  baseUrl: string,
  apiKey: string,
  fetchImpl: typeof fetch = (...args) => fetch(...args),
): (point: LatLng) => Promise<BoundaryAnswer> {
  const base = baseUrl.replace(/\/+$/, '');
  return async (point) => {
    const query = new URLSearchParams({ apiKey, geometry: 'geometry_10000', lat: String(point.lat), lon: String(point.lng) });
    const response = await fetchImpl(`${base}/v1/boundaries/part-of?${query.toString()}`);
    if (!response.ok) throw new Error(boundaryMessages.failed(response.status));
    const body = (await response.json()) as { features?: unknown } | null;
    return { features: Array.isArray(body?.features) ? (body.features as BoundaryAnswer['features']) : [] };
  };
}
