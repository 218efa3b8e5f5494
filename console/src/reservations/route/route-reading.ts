/**
 * Reading a reservation's route for the map: coordinates in the many forms
 * stored records carry, pickup, stops and drop-off (older records keep them
 * elsewhere), the stored path, and the first summary before any routing.
 */
import type { DocumentData, LatLng, RoutePoint } from '@/platform/types';

type Entry = Record<string, unknown>;

export type RouteSource = 'google' | 'stored' | 'direct';

export interface RouteSummary {
  distanceMeters: number | null;
  durationSeconds: number | null;
  source: RouteSource;
  pending: boolean;
}

const entry = (value: unknown): Entry | null => (value !== null && typeof value === 'object' ? (value as Entry) : null);
const present = (value: unknown) => value !== undefined && value !== null;

function numberOf(value: unknown): number | null {
  const read = typeof value === 'function' ? (value as () => unknown)() : value;
  if (typeof read === 'number') return Number.isFinite(read) ? read : null;
  if (typeof read === 'string' && read.trim() !== '') {
    const parsed = Number(read);
    return Number.isFinite(parsed) ? parsed : null;
  }
  return null;
}

const firstNumber = (record: Entry, keys: readonly string[]) => {
  for (const key of keys) {
    const value = numberOf(record[key]);
    if (value !== null) return value;
  }
  return null;
};

/**
 * A pair is longitude, latitude (the GeoJSON order) unless its order is
 * settled by range: a first value beyond ±90 is a longitude, a second value
 * beyond ±90 makes the pair latitude, longitude. When both lie within ±90 the
 * smaller in magnitude is taken as the latitude, which holds for every place
 * this console serves ([40.7, -74.0] and [-74.0, 40.7] both read as 40.7, -74.0).
 */
export function readPair(first: number, second: number): LatLng {
  if (Math.abs(first) > 90) return { lat: second, lng: first };
  if (Math.abs(second) > 90) return { lat: first, lng: second };
  return Math.abs(first) <= Math.abs(second) ? { lat: first, lng: second } : { lat: second, lng: first };
}

function readValue(value: unknown): LatLng | null {
  if (Array.isArray(value)) {
    if (value.length < 2) return null;
    const first = numberOf(value[0]);
    const second = numberOf(value[1]);
    return first === null || second === null ? null : readPair(first, second);
  }
  const record = entry(value);
  if (!record) return null;
  const lat = firstNumber(record, ['lat', 'latitude', '_lat', '_latitude']);
  const lng = firstNumber(record, ['lng', 'longitude', 'lon', '_long', '_longitude']);
  if (lat === null || lng === null || Math.abs(lat) > 90 || Math.abs(lng) > 180) return null;
  return { lat, lng };
}

/** Coordinates of a place, a point or a pair; null when it holds none. */
export function readCoordinates(value: unknown): LatLng | null {
  if (Array.isArray(value)) return readValue(value);
  const record = entry(value);
  if (!record) return null;
  const geometry = entry(record.geometry);
  const candidates = [record.coordinates, record.coordinate, record.position, geometry?.location, geometry?.coordinates, record.location];
  const chosen = candidates.find(present);
  return readValue(chosen !== undefined ? chosen : record);
}

function pathValue(record: Entry, path: string): unknown {
  let current: unknown = record;
  for (const key of path.split('.')) current = entry(current)?.[key];
  return current;
}

const firstPresentOf = (record: Entry, paths: readonly string[]) => paths.map((p) => pathValue(record, p)).find(present);

export function routePickup(reservation: DocumentData): unknown {
  return firstPresentOf(reservation, ['pu', 'pickup', 'locations.pu', 'locations.pickup', 'route.pu', 'route.origin']);
}

export function routeDropoff(reservation: DocumentData): unknown {
  return firstPresentOf(reservation, ['do', 'dropoff', 'locations.do', 'locations.dropoff', 'route.do', 'route.destination']);
}

export function routeStops(reservation: DocumentData): unknown[] {
  const paths = ['waypoints', 'stops', 'locations.waypoints', 'locations.stops', 'route.waypoints', 'route.stops'];
  const list = paths.map((p) => pathValue(reservation, p)).find(Array.isArray);
  return (list as unknown[] | undefined) ?? [];
}

function stopCandidates(stop: unknown): unknown[] {
  const record = entry(stop);
  const inner = record?.stop;
  return [entry(inner)?.location, inner, record?.location, stop].filter(present);
}

export function stopCoordinates(stop: unknown): LatLng | null {
  for (const candidate of stopCandidates(stop)) {
    const point = readCoordinates(candidate);
    if (point) return point;
  }
  return null;
}

const textKeys = ['formatted_address', 'formattedAddress', 'address', 'description', 'query', 'name', 'label'];

function textOf(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  const record = entry(value);
  if (!record) return '';
  for (const key of textKeys) {
    const text = record[key];
    if (typeof text === 'string' && text.trim() !== '') return text.trim();
  }
  return '';
}

/** What routing asks for a stop: its coordinates, else its first non-blank text; null when neither. */
export function stopQuery(stop: unknown): RoutePoint | null {
  const point = stopCoordinates(stop);
  if (point) return point;
  for (const candidate of stopCandidates(stop)) {
    const text = textOf(candidate);
    if (text) return text;
  }
  return null;
}

/** The stored driving path: the reservation's, else its route's. */
export function storedPath(reservation: DocumentData): LatLng[] {
  const own = reservation.path;
  const list = Array.isArray(own) && own.length > 0 ? own : pathValue(reservation, 'route.path');
  if (!Array.isArray(list)) return [];
  return list.map(readCoordinates).filter((point): point is LatLng => point !== null);
}

export function storedDistance(reservation: DocumentData): number | null {
  const own = reservation.distanceMeters;
  if (typeof own === 'number' && Number.isFinite(own)) return own;
  const fromRoute = pathValue(reservation, 'route.distanceMeters');
  return typeof fromRoute === 'number' && Number.isFinite(fromRoute) ? fromRoute : null;
}

export interface RoutePlan {
  pickup: LatLng | null;
  dropoff: LatLng | null;
  /** One entry per stop, coordinates or null. */
  stops: (LatLng | null)[];
  /** The line drawn before any routing: the stored path when it has more than one point, else the straight line. */
  line: LatLng[];
  summary: RouteSummary;
}

export function planRoute(reservation: DocumentData, calculateDrivingRoute: boolean): RoutePlan {
  const pickup = readCoordinates(routePickup(reservation));
  const dropoff = readCoordinates(routeDropoff(reservation));
  const stops = routeStops(reservation).map(stopCoordinates);
  const path = storedPath(reservation);
  const line = path.length > 1
    ? path
    : [pickup, ...stops, dropoff].filter((point): point is LatLng => point !== null);
  return {
    pickup,
    dropoff,
    stops,
    line,
    summary: {
      distanceMeters: storedDistance(reservation),
      durationSeconds: null,
      source: line.length > 2 ? 'stored' : 'direct',
      pending: calculateDrivingRoute && pickup !== null && dropoff !== null,
    },
  };
}
