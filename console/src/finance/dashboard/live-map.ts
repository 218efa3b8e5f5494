/**
 * The live driver map's rules apart from the renderer: its sources and layers, the company centre,
 * how the view fits the drivers, and the drivers and route as map features.
 */
import type { LatLng } from '@/platform/types';
import type { DriverView } from './driver-view';

type Data = Record<string, unknown>;

export const defaultCenter: LatLng = { lat: 40.7128, lng: -74.006 };
export const defaultZoom = 8;
export const singleDriverZoom = 13;
export const fitPadding = 70;
export const fitMaxZoom = 13;
export const routeMaxZoom = 14;
export const moveDurationMs = 700;
export const clusterZoomDurationMs = 500;

/** Text layers need glyphs; the offline style serves this stack. */
export const labelFont = ['Noto Sans Bold'];

export const sourceIds = { drivers: 'live-drivers', route: 'live-route' } as const;

export const layerIds = {
  route: 'live-route-line',
  clusters: 'live-driver-clusters',
  clusterCount: 'live-driver-cluster-count',
  halo: 'live-driver-halo',
  selection: 'live-driver-selection',
  point: 'live-driver-point',
  initials: 'live-driver-initials',
} as const;

export const clusterOptions = { cluster: true, clusterRadius: 54, clusterMaxZoom: 13, clusterMinPoints: 3 } as const;

const single = ['!', ['has', 'point_count']];

/** The layers, bottom to top. `selected` is the selected driver's key ('' for none). */
export function driverLayers(selected: string): Data[] {
  return [
    {
      id: layerIds.route, type: 'line', source: sourceIds.route,
      layout: { 'line-cap': 'round', 'line-join': 'round' },
      paint: { 'line-color': '#466b8a', 'line-width': 5, 'line-opacity': 0.82 },
    },
    {
      id: layerIds.clusters, type: 'circle', source: sourceIds.drivers, filter: ['has', 'point_count'],
      paint: {
        'circle-color': '#111922',
        'circle-radius': ['step', ['get', 'point_count'], 20, 10, 24, 30, 29],
        'circle-stroke-width': 3,
        'circle-stroke-color': '#35bd7e',
      },
    },
    {
      id: layerIds.clusterCount, type: 'symbol', source: sourceIds.drivers, filter: ['has', 'point_count'],
      layout: { 'text-field': ['get', 'point_count_abbreviated'], 'text-size': 13, 'text-font': labelFont, 'text-allow-overlap': true },
      paint: { 'text-color': '#ffffff' },
    },
    {
      id: layerIds.halo, type: 'circle', source: sourceIds.drivers, filter: single,
      paint: { 'circle-color': '#ffffff', 'circle-radius': 22 },
    },
    {
      id: layerIds.selection, type: 'circle', source: sourceIds.drivers, filter: selectionFilter(selected),
      paint: { 'circle-radius': 25, 'circle-opacity': 0, 'circle-stroke-width': 3, 'circle-stroke-color': '#d8aa1d' },
    },
    {
      id: layerIds.point, type: 'circle', source: sourceIds.drivers, filter: single,
      paint: { 'circle-color': ['get', 'color'], 'circle-radius': 18 },
    },
    {
      id: layerIds.initials, type: 'symbol', source: sourceIds.drivers, filter: single,
      layout: { 'text-field': ['get', 'initials'], 'text-size': 10, 'text-font': labelFont, 'text-allow-overlap': true },
      paint: { 'text-color': '#ffffff' },
    },
  ];
}

export function selectionFilter(selected: string): unknown[] {
  return ['all', single, ['==', ['get', 'key'], selected]];
}

export interface FeatureCollection {
  type: 'FeatureCollection';
  features: Data[];
}

/** Drivers with a position as points; the others are listed but not drawn. */
export function driverFeatures(drivers: readonly DriverView[]): FeatureCollection {
  return {
    type: 'FeatureCollection',
    features: drivers.filter((d) => d.position).map((d) => ({
      type: 'Feature',
      geometry: { type: 'Point', coordinates: [d.position!.lng, d.position!.lat] },
      properties: { key: d.key, initials: d.initials, color: d.color, name: d.name },
    })),
  };
}

export function routeFeatures(path: readonly LatLng[]): FeatureCollection {
  if (path.length < 2) return { type: 'FeatureCollection', features: [] };
  return {
    type: 'FeatureCollection',
    features: [{ type: 'Feature', properties: {}, geometry: { type: 'LineString', coordinates: path.map((p) => [p.lng, p.lat]) } }],
  };
}

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);

function latLngOf(value: unknown): LatLng | null {
  if (!isMap(value)) return null;
  const lat = Number(value.lat ?? value.latitude);
  const lng = Number(value.lng ?? value.longitude);
  if (value.lat === undefined && value.latitude === undefined) return null;
  return Number.isFinite(lat) && Number.isFinite(lng) && Math.abs(lat) <= 90 && Math.abs(lng) <= 180 ? { lat, lng } : null;
}

/** The default company profile's place (else the first profile's), else New York. */
export function companyCenter(profiles: readonly Data[]): LatLng {
  const profile = profiles.find((p) => p.default === true || p.isDefault === true) ?? profiles[0];
  if (!profile) return { ...defaultCenter };
  const area = isMap(profile.coveredArea) ? profile.coveredArea.coordinates : undefined;
  return latLngOf(area) ?? latLngOf(profile.coordinates) ?? latLngOf(profile.location) ?? { ...defaultCenter };
}

export type Fit =
  | { kind: 'ease'; center: LatLng; zoom: number }
  | { kind: 'bounds'; points: LatLng[]; padding: number; maxZoom: number; duration: number };

/** How the map frames the drivers: none → the company at 8, one → it at 13, several → all of them. */
export function driversFit(drivers: readonly DriverView[], center: LatLng): Fit {
  const points = drivers.map((d) => d.position).filter((p): p is LatLng => p !== null);
  if (points.length === 0) return { kind: 'ease', center, zoom: defaultZoom };
  if (points.length === 1) return { kind: 'ease', center: points[0], zoom: singleDriverZoom };
  return { kind: 'bounds', points, padding: fitPadding, maxZoom: fitMaxZoom, duration: moveDurationMs };
}

export interface Bounds { west: number; south: number; east: number; north: number }

export function boundsOf(points: readonly LatLng[]): Bounds | null {
  if (points.length === 0) return null;
  return {
    west: Math.min(...points.map((p) => p.lng)),
    south: Math.min(...points.map((p) => p.lat)),
    east: Math.max(...points.map((p) => p.lng)),
    north: Math.max(...points.map((p) => p.lat)),
  };
}

export const mapMessages = {
  unavailable: 'Map unavailable',
  tiles: 'The map tiles could not be loaded.',
  init: 'The map could not be initialized.',
  loading: 'Loading driver locations…',
} as const;
