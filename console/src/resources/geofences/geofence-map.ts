/**
 * The geofence map's rules that need no map: the rings it edits, the GeoJSON it draws, the
 * point tools (click, drag, hexagon, undo, clear) and the automatic boundary of a place (which
 * boundary feature to take and which rings it gives).
 */
import type { AddressComponent, LatLng, PlaceResult } from '@/platform/types';

export type Ring = LatLng[];

export const defaultCenter: LatLng = { lat: 39.5, lng: -98.35 };
export const defaultZoom = 4;

export const fenceSourceId = 'rate-fence';
export const fenceFillLayerId = 'rate-fence-fill';
export const fenceLineLayerId = 'rate-fence-line';
export const fenceFillColor = '#d8aa1d';
export const fenceFillOpacity = 0.2;
export const fenceLineColor = '#a27a00';
export const fenceLineWidth = 3;
/** Fitting the view to the points. */
export const fitOptions = { padding: 55, maxZoom: 13, duration: 450 } as const;

export const geofenceMapMessages = {
  noBoundary: 'Could not calculate boundaries for this place.',
  boundaryFailed: 'Unable to create the automatic fence.',
  centerFailed: 'Unable to center the map.',
  boundaryStatus: (status: number | string) => `Boundary service failed (${status}).`,
  notFound: (status: string) => `Place not found (${status}).`,
} as const;

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The rings of an input value: anything but a list gives none; bad points and empty rings are dropped. */
export function sanitizeRings(value: unknown): Ring[] {
  if (!Array.isArray(value)) return [];
  const rings: Ring[] = [];
  for (const ring of value) {
    if (!Array.isArray(ring)) continue;
    const points: Ring = [];
    for (const point of ring) {
      const p = point as { lat?: unknown; lng?: unknown } | null;
      if (p && typeof p === 'object' && finite(p.lat) && finite(p.lng)) points.push({ lat: p.lat, lng: p.lng });
    }
    if (points.length > 0) rings.push(points);
  }
  return rings;
}

export interface FenceFeature {
  type: 'Feature';
  properties: { index: number };
  geometry: { type: 'Polygon'; coordinates: number[][][] } | { type: 'LineString'; coordinates: number[][] };
}

export interface FenceCollection {
  type: 'FeatureCollection';
  features: FenceFeature[];
}

/** Three or more points make a closed Polygon, two a LineString, one nothing; coordinates are [lng, lat]. */
export function fenceFeatures(rings: readonly Ring[]): FenceCollection {
  const features: FenceFeature[] = [];
  rings.forEach((ring, index) => {
    const coordinates = ring.map((p) => [p.lng, p.lat]);
    if (ring.length >= 3) {
      features.push({ type: 'Feature', properties: { index }, geometry: { type: 'Polygon', coordinates: [[...coordinates, coordinates[0]]] } });
    } else if (ring.length === 2) {
      features.push({ type: 'Feature', properties: { index }, geometry: { type: 'LineString', coordinates } });
    }
  });
  return { type: 'FeatureCollection', features };
}

export const pointCount = (rings: readonly Ring[]): number => rings.reduce((sum, ring) => sum + ring.length, 0);

export function footerText(rings: readonly Ring[]): string {
  return `${pointCount(rings)} points · ${rings.length} ${rings.length === 1 ? 'ring' : 'rings'}`;
}

const copy = (rings: readonly Ring[]): Ring[] => rings.map((ring) => ring.map((p) => ({ ...p })));

/** A click: the point joins the last ring (the first ring when there is none). */
export function addPoint(rings: readonly Ring[], point: LatLng): Ring[] {
  const next = copy(rings);
  if (next.length === 0) next.push([]);
  next[next.length - 1].push({ lat: point.lat, lng: point.lng });
  return next;
}

/** A dropped vertex marker replaces its point. */
export function movePoint(rings: readonly Ring[], ringIndex: number, pointIndex: number, point: LatLng): Ring[] {
  const next = copy(rings);
  if (next[ringIndex]?.[pointIndex]) next[ringIndex][pointIndex] = { lat: point.lat, lng: point.lng };
  return next;
}

/** "Undo point": the last point of the last ring goes, and that ring with it once empty. */
export function undoPoint(rings: readonly Ring[]): Ring[] {
  const next = copy(rings);
  const last = next[next.length - 1];
  if (!last) return next;
  last.pop();
  if (last.length === 0) next.pop();
  return next;
}

export interface VisibleSpan {
  lat: number;
  lng: number;
}

/** Six points around the centre, a tenth of the visible span away, at 0°, 60°, … 300°. */
export function hexagon(center: LatLng, span: VisibleSpan): Ring {
  return [0, 60, 120, 180, 240, 300].map((degrees) => {
    const angle = (degrees * Math.PI) / 180;
    return { lat: center.lat + Math.sin(angle) * (span.lat / 10), lng: center.lng + Math.cos(angle) * (span.lng / 10) };
  });
}

// ---------------------------------------------------------------- automatic boundary

const city = 'administrative.city_level';
const district = 'administrative.district_level';
const county = 'administrative.county_level';
const state = 'administrative.state_level';
const countryPart = 'administrative.country_part_level';
const country = 'administrative.country_level';

const categoryRules: { types: string[]; categories: string[] }[] = [
  { types: ['sublocality_level_1', 'sublocality'], categories: [city, district, county, state] },
  { types: ['neighborhood'], categories: [district, city, county, state] },
  { types: ['locality', 'postal_town'], categories: [city, district, state, county] },
  { types: ['administrative_area_level_2'], categories: [county] },
  { types: ['administrative_area_level_1'], categories: [countryPart] },
  { types: ['country'], categories: [country] },
];
const fallbackCategories = [city, district, county, state, countryPart, country];

/** The preferred boundary categories for a place, from the types of its address components. */
export function preferredCategories(components: readonly Pick<AddressComponent, 'types'>[]): string[] {
  const present = new Set(components.flatMap((component) => component.types));
  const rule = categoryRules.find((entry) => entry.types.some((type) => present.has(type)));
  return [...(rule?.categories ?? fallbackCategories)];
}

export interface BoundaryFeature {
  properties?: { categories?: unknown } | null;
  geometry?: { type?: unknown; coordinates?: unknown } | null;
}

const categoriesOf = (feature: BoundaryFeature): unknown[] =>
  Array.isArray(feature.properties?.categories) ? (feature.properties.categories as unknown[]) : [];
const isArea = (feature: BoundaryFeature) => feature.geometry?.type === 'Polygon' || feature.geometry?.type === 'MultiPolygon';

/** The first feature of the first preferred category present; failing all, the first polygon feature. */
export function chooseBoundaryFeature(features: readonly BoundaryFeature[], categories: readonly string[]): BoundaryFeature | null {
  for (const category of categories) {
    const found = features.find((feature) => categoriesOf(feature).includes(category));
    if (found) return found;
  }
  return features.find(isArea) ?? null;
}

function ringOfPairs(pairs: unknown): Ring {
  if (!Array.isArray(pairs)) return [];
  const ring: Ring = [];
  for (const pair of pairs) {
    if (Array.isArray(pair) && finite(pair[0]) && finite(pair[1])) ring.push({ lat: pair[1], lng: pair[0] });
  }
  // GeoJSON repeats the first position at the end; the edited rings are not closed explicitly.
  const first = ring[0];
  const last = ring[ring.length - 1];
  if (ring.length > 1 && first.lat === last.lat && first.lng === last.lng) ring.pop();
  return ring;
}

/** The outer ring of a Polygon, or of each polygon of a MultiPolygon, unclosed; rings under 3 points are dropped. */
export function outerRings(geometry: BoundaryFeature['geometry']): Ring[] {
  if (!geometry || !Array.isArray(geometry.coordinates)) return [];
  const polygons = geometry.type === 'Polygon' ? [geometry.coordinates] : geometry.type === 'MultiPolygon' ? geometry.coordinates : [];
  return (polygons as unknown[])
    .map((polygon) => ringOfPairs(Array.isArray(polygon) ? polygon[0] : undefined))
    .filter((ring) => ring.length >= 3);
}

/** The rings of a place's boundary from the service's features; throws the "no boundary" message. */
export function boundaryRings(features: readonly BoundaryFeature[], place: Pick<PlaceResult, 'addressComponents'>): Ring[] {
  const feature = chooseBoundaryFeature(features, preferredCategories(place.addressComponents));
  const rings = feature ? outerRings(feature.geometry) : [];
  if (rings.length === 0) throw new Error(geofenceMapMessages.noBoundary);
  return rings;
}

export interface BoundaryCreated {
  startIndex: number;
  ringCount: number;
  data: {
    name: string;
    formatted_address: string;
    reference: string;
    address_components: AddressComponent[];
    geometry: LatLng | null;
  };
}

/** The rings after an automatic boundary (appended or replacing) and the `boundary-created` report. */
export function applyBoundary(
  existing: readonly Ring[],
  added: readonly Ring[],
  append: boolean,
  place: Pick<PlaceResult, 'placeId' | 'name' | 'formattedAddress' | 'addressComponents' | 'location'>,
  typed: string,
): { rings: Ring[]; event: BoundaryCreated } {
  const name = (place.formattedAddress || place.name || typed).trim() || 'Covered area';
  const rings = append ? [...copy(existing), ...copy(added)] : copy(added);
  return {
    rings,
    event: {
      startIndex: append ? existing.length : 0,
      ringCount: added.length,
      data: {
        name,
        formatted_address: name,
        reference: place.placeId ?? '',
        address_components: place.addressComponents ?? [],
        geometry: place.location ? { ...place.location } : null,
      },
    },
  };
}

/** The bounds of every point, or null without points. */
export function ringBounds(rings: readonly Ring[]): { south: number; west: number; north: number; east: number } | null {
  let bounds: { south: number; west: number; north: number; east: number } | null = null;
  for (const ring of rings) {
    for (const p of ring) {
      if (!bounds) bounds = { south: p.lat, north: p.lat, west: p.lng, east: p.lng };
      else {
        bounds.south = Math.min(bounds.south, p.lat);
        bounds.north = Math.max(bounds.north, p.lat);
        bounds.west = Math.min(bounds.west, p.lng);
        bounds.east = Math.max(bounds.east, p.lng);
      }
    }
  }
  return bounds;
}

/** The first result of geocoding a typed place, or the "not found" failure. */
export function firstGeocoded(answer: { status: string; results: PlaceResult[] }): PlaceResult {
  const place = answer.results[0];
  if (answer.status !== 'OK' || !place) throw new Error(geofenceMapMessages.notFound(answer.status || 'UNKNOWN_ERROR'));
  return place;
}

// ---------------------------------------------------------------- the resource editor's bindings

/** The rings of the editor's geofence form value: "lat,lng;…" text (one ring) or a list of rings. */
export function formRings(value: unknown): Ring[] {
  if (typeof value !== 'string') return sanitizeRings(value);
  const ring = value.split(';').map((pair) => {
    const [lat, lng] = pair.split(',').map((part) => (part.trim() === '' ? NaN : Number(part)));
    return { lat, lng };
  });
  return sanitizeRings([ring]);
}

const numberOr = (value: unknown, fallback: number): number => {
  const n = typeof value === 'string' && value.trim() === '' ? NaN : Number(value);
  return value === null || value === undefined || !Number.isFinite(n) ? fallback : n;
};

/** The map centre and zoom from the form's `center.lat`, `center.lng` and `zoom` (defaults when blank). */
export function formView(values: Record<string, unknown>): { center: LatLng; zoom: number } {
  return {
    center: { lat: numberOr(values['center.lat'], defaultCenter.lat), lng: numberOr(values['center.lng'], defaultCenter.lng) },
    zoom: numberOr(values.zoom, defaultZoom),
  };
}

/** A chosen geofence's preview view: its centre, else its first point, else the default; its zoom or 12. */
export function previewView(geofence: Record<string, unknown>, rings: readonly Ring[]): { center: LatLng; zoom: number } {
  const c = (geofence.center ?? {}) as Record<string, unknown>;
  const lat = numberOr(c.lat ?? c.latitude, NaN);
  const lng = numberOr(c.lng ?? c.longitude, NaN);
  const first = rings[0]?.[0];
  const center = Number.isFinite(lat) && Number.isFinite(lng) ? { lat, lng } : first ? { ...first } : { ...defaultCenter };
  return { center, zoom: numberOr(geofence.zoom, 12) };
}
