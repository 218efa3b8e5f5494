/**
 * The cloud maps adapter: Google Maps Platform's browser library (Places,
 * Geocoder, Directions), brought into the page by one script element that
 * every field and map shares.
 */
import { platformSettings } from '../settings';
import { createBoundaryLookup } from './boundaries';
import type {
  AddressComponent, DirectionsAnswer, DirectionsRequest, GeocodeAnswer, LatLng, MapsService, PlaceResult,
  PlaceSearch, PlaceSuggestion, RoutePoint,
} from './types';

export const mapsMessages = {
  loadFailed: 'Google Maps could not be loaded.',
  noPlaces: 'Google Maps loaded without the Places library.',
  predictionsFailed: (status: string) => `Google Places predictions failed (${status}).`,
  detailsFailed: (status: string) => `Google Place details failed (${status}).`,
} as const;

/** The Maps script API path on Google's Maps API host. */
export const mapsScriptPath = '/maps/api/js';
const mapsScriptOrigin = 'https://maps.googleapis.com';
export const mapsScriptMarker = 'data-tessaro-google-maps';
/** The route map's wait for a script that is still loading. */
export const mapPollMillis = 80;
export const mapWaitMillis = 12_000;

// The few members of the library this adapter relies on, loosely typed: the
// provider is outside the console and its objects are read defensively.
/* eslint-disable @typescript-eslint/no-explicit-any */
type Namespace = any;
type PlacesLibrary = any;
/* eslint-enable @typescript-eslint/no-explicit-any */

interface MapsHost {
  window: Window & { google?: { maps?: Namespace } };
  document: Document;
}

export interface GoogleMapsOptions {
  /** The browser key (trimmed and percent-encoded into the script address). */
  key: string;
  styleUrl: string;
  /** Defaults to the page's own window and document (tests pass a fake page). */
  host?: MapsHost;
  /** The boundary service's address and key (defaults: the build's settings). */
  boundaries?: { url: string; key: string };
}

function pageHost(): MapsHost {
  return { window: window as MapsHost['window'], document };
}

export function mapsScriptUrl(key: string): string {
  const query = [`key=${encodeURIComponent(key.trim())}`, 'libraries=places', 'v=weekly', 'loading=async'].join('&');
  return `${mapsScriptOrigin}${mapsScriptPath}?${query}`;
}

function findMapsScript(doc: Document): HTMLScriptElement | null {
  return [...doc.querySelectorAll('script')].find((script) => (script.getAttribute('src') ?? '').includes(mapsScriptPath)) ?? null;
}

function addMapsScript(host: MapsHost, key: string): HTMLScriptElement {
  const script = host.document.createElement('script');
  script.async = true;
  script.setAttribute(mapsScriptMarker, 'true');
  script.src = mapsScriptUrl(key);
  host.document.head.appendChild(script);
  return script;
}

/**
 * `loadGoogleMaps`: the namespace at once when the page has it, else the one
 * shared loading attempt of this page (a failed attempt stays failed: the
 * console is restarted to try again).
 */
export function createGoogleMapsLoader(key: string, host: MapsHost = pageHost()): () => Promise<Namespace> {
  let attempt: Promise<Namespace> | null = null;
  const namespace = (): Namespace | undefined => host.window.google?.maps;

  function load(): Promise<Namespace> {
    return new Promise((resolve, reject) => {
      const script = findMapsScript(host.document) ?? addMapsScript(host, key);
      script.addEventListener('load', () => {
        const maps = namespace();
        if (maps) resolve(maps);
        else reject(new Error(mapsMessages.noPlaces));
      }, { once: true });
      script.addEventListener('error', () => reject(new Error(mapsMessages.loadFailed)), { once: true });
    });
  }

  return () => {
    const maps = namespace();
    if (maps) return Promise.resolve(maps);
    attempt ??= load();
    return attempt;
  };
}

/**
 * The route map's own wait: a script already on the page (still loading) is
 * polled for the namespace every 80 ms, up to 12 s; without one, the script is
 * added with the same libraries and version as the shared loader.
 */
export function createMapScriptWait(key: string, host: MapsHost = pageHost()): () => Promise<Namespace> {
  return () => {
    const present = host.window.google?.maps;
    if (present) return Promise.resolve(present);
    if (!findMapsScript(host.document)) addMapsScript(host, key);
    return new Promise((resolve, reject) => {
      const started = Date.now();
      const timer = setInterval(() => {
        const maps = host.window.google?.maps;
        if (maps) {
          clearInterval(timer);
          resolve(maps);
        } else if (Date.now() - started >= mapWaitMillis) {
          clearInterval(timer);
          reject(new Error(mapsMessages.loadFailed));
        }
      }, mapPollMillis);
    });
  };
}

// ---------------------------------------------------------------- readings

function text(value: unknown): string {
  if (typeof value === 'string') return value;
  // The newer interface wraps texts as {text}.
  if (value && typeof value === 'object' && typeof (value as { text?: unknown }).text === 'string') return (value as { text: string }).text;
  return '';
}

function numberOf(value: unknown): number | null {
  const read = typeof value === 'function' ? (value as () => unknown)() : value;
  return typeof read === 'number' && Number.isFinite(read) ? read : null;
}

/** A library LatLng (lat()/lng() functions) or a literal. */
export function readLatLng(value: unknown): LatLng | null {
  if (!value || typeof value !== 'object') return null;
  const record = value as { lat?: unknown; lng?: unknown };
  const lat = numberOf(record.lat);
  const lng = numberOf(record.lng);
  return lat === null || lng === null ? null : { lat, lng };
}

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : [];
}

function components(value: unknown): AddressComponent[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry: Record<string, unknown>) => ({
    longText: text(entry?.longText ?? entry?.long_name),
    shortText: text(entry?.shortText ?? entry?.short_name),
    types: stringList(entry?.types),
  }));
}

/** An older-service result (details or geocoder) as a place. */
export function legacyPlace(result: Record<string, unknown>): PlaceResult {
  const geometry = result.geometry as { location?: unknown } | undefined;
  return {
    placeId: text(result.place_id),
    name: text(result.name),
    formattedAddress: text(result.formatted_address),
    location: readLatLng(geometry?.location),
    types: stringList(result.types),
    addressComponents: components(result.address_components),
  };
}

// ---------------------------------------------------------------- places

function suggestionOf(prediction: Record<string, unknown>): PlaceSuggestion {
  const full = text(prediction.text);
  return {
    id: text(prediction.placeId) || full,
    primary: text(prediction.mainText) || full,
    secondary: text(prediction.secondaryText),
    description: full,
    types: stringList(prediction.types),
    source: 'suggestions',
    raw: prediction,
  };
}

function predictionOf(prediction: Record<string, unknown>): PlaceSuggestion {
  const description = text(prediction.description);
  const formatting = (prediction.structured_formatting ?? {}) as Record<string, unknown>;
  return {
    id: text(prediction.place_id) || description,
    primary: text(formatting.main_text) || description,
    secondary: text(formatting.secondary_text),
    description,
    types: stringList(prediction.types),
    source: 'predictions',
    raw: prediction,
  };
}

function createGooglePlaceSearch(load: () => Promise<Namespace>, host: MapsHost): PlaceSearch {
  let library: Promise<PlacesLibrary> | null = null;
  let sessionToken: unknown = null;

  // Once per search (one per field): the library import when offered, else the namespace's member.
  function places(): Promise<PlacesLibrary> {
    library ??= load().then(async (maps: Namespace) => {
      const lib = typeof maps.importLibrary === 'function' ? await maps.importLibrary('places') : maps.places;
      if (!lib) throw new Error(mapsMessages.noPlaces);
      return lib;
    });
    // A failed import is tried again by the next search; the script's own failure sticks in the loader.
    library.catch(() => { library = null; });
    return library;
  }

  function session(lib: PlacesLibrary): unknown {
    if (sessionToken === null && typeof lib.AutocompleteSessionToken === 'function') sessionToken = new lib.AutocompleteSessionToken();
    return sessionToken;
  }

  function olderPredictions(lib: PlacesLibrary, input: string, token: unknown): Promise<PlaceSuggestion[]> {
    return new Promise((resolve, reject) => {
      const service = new lib.AutocompleteService();
      const request: Record<string, unknown> = { input };
      if (token) request.sessionToken = token;
      service.getPlacePredictions(request, (predictions: unknown, status: unknown) => {
        const code = String(status);
        if (code === 'ZERO_RESULTS') resolve([]);
        else if (code === 'OK') resolve((Array.isArray(predictions) ? predictions : []).map(predictionOf));
        else reject(new Error(mapsMessages.predictionsFailed(code)));
      });
    });
  }

  return {
    async suggest(query) {
      const lib = await places();
      const token = session(lib);
      const newer = lib.AutocompleteSuggestion;
      if (newer && typeof newer.fetchAutocompleteSuggestions === 'function') {
        try {
          const request: Record<string, unknown> = { input: query };
          if (token) request.sessionToken = token;
          const answer = await newer.fetchAutocompleteSuggestions(request);
          const list: unknown[] = Array.isArray(answer?.suggestions) ? answer.suggestions : [];
          return list
            .map((entry) => (entry as { placePrediction?: Record<string, unknown> })?.placePrediction)
            .filter((prediction): prediction is Record<string, unknown> => !!prediction)
            .map(suggestionOf);
        } catch (failure) {
          if (typeof lib.AutocompleteService !== 'function') throw failure;
        }
      }
      return olderPredictions(lib, query, token);
    },

    async details(suggestion) {
      const lib = await places();
      if (suggestion.source === 'suggestions') {
        const prediction = suggestion.raw as { toPlace: () => Record<string, unknown> & { fetchFields: (r: unknown) => Promise<unknown> } };
        const place = prediction.toPlace();
        await place.fetchFields({ fields: ['id', 'displayName', 'formattedAddress', 'location', 'addressComponents'] });
        return {
          placeId: text(place.id) || suggestion.id,
          name: text(place.displayName),
          formattedAddress: text(place.formattedAddress),
          location: readLatLng(place.location),
          types: stringList(place.types) ,
          addressComponents: components(place.addressComponents),
        };
      }
      const token = session(lib);
      return new Promise((resolve, reject) => {
        const service = new lib.PlacesService(host.document.createElement('div'));
        const request: Record<string, unknown> = {
          placeId: suggestion.id,
          fields: ['place_id', 'name', 'formatted_address', 'geometry', 'address_components'],
        };
        if (token) request.sessionToken = token;
        service.getDetails(request, (result: unknown, status: unknown) => {
          const code = String(status);
          if (code !== 'OK' || !result) reject(new Error(mapsMessages.detailsFailed(code)));
          else resolve(legacyPlace(result as Record<string, unknown>));
        });
      });
    },

    newSession() {
      // The next search creates a fresh token.
      sessionToken = null;
    },
  };
}

// ---------------------------------------------------------------- geocoding and directions

function routePoint(point: RoutePoint): unknown {
  return typeof point === 'string' ? point : { lat: point.lat, lng: point.lng };
}

function directionsWith(maps: Namespace, request: DirectionsRequest): Promise<DirectionsAnswer> {
  return new Promise((resolve) => {
    const service = new maps.DirectionsService();
    service.route({
      origin: routePoint(request.origin),
      destination: routePoint(request.destination),
      waypoints: request.waypoints.map((point) => ({ location: routePoint(point), stopover: true })),
      travelMode: maps.TravelMode?.DRIVING ?? 'DRIVING',
    }, (result: Record<string, unknown> | null, status: unknown) => {
      const code = String(status);
      const route = Array.isArray(result?.routes) ? (result.routes[0] as Record<string, unknown> | undefined) : undefined;
      if (code !== 'OK' || !route) {
        resolve({ status: code, route: null });
        return;
      }
      const legs = (Array.isArray(route.legs) ? route.legs : []).map((leg: Record<string, Record<string, unknown>>) => ({
        distanceMeters: numberOf(leg.distance?.value) ?? 0,
        distanceText: text(leg.distance?.text),
        durationSeconds: numberOf(leg.duration?.value) ?? 0,
        start: readLatLng(leg.start_location),
        end: readLatLng(leg.end_location),
      }));
      const path = (Array.isArray(route.overview_path) ? route.overview_path : [])
        .map(readLatLng)
        .filter((point: LatLng | null): point is LatLng => point !== null);
      resolve({ status: code, route: { legs, path } });
    });
  });
}

export function createGoogleMaps(options: GoogleMapsOptions): MapsService & { loadGoogleMaps: () => Promise<Namespace> } {
  const host = options.host ?? (typeof window === 'undefined' ? (null as unknown as MapsHost) : pageHost());
  const loadGoogleMaps = createGoogleMapsLoader(options.key, host);
  const waitForMapScript = createMapScriptWait(options.key, host);

  return {
    provider: 'google',
    styleUrl: options.styleUrl,
    loadGoogleMaps,
    createPlaceSearch: () => createGooglePlaceSearch(loadGoogleMaps, host),
    boundariesPartOf: createBoundaryLookup(
      options.boundaries?.url ?? platformSettings.maps.boundariesUrl,
      options.boundaries?.key ?? platformSettings.maps.geoapifyKey,
    ),

    async geocode(address) {
      const maps = await loadGoogleMaps();
      return new Promise<GeocodeAnswer>((resolve) => {
        new maps.Geocoder().geocode({ address }, (results: unknown, status: unknown) => {
          const list = Array.isArray(results) ? results : [];
          resolve({ status: String(status), results: list.map((result) => legacyPlace(result as Record<string, unknown>)) });
        });
      });
    },

    async reverseGeocode(point) {
      const maps = await loadGoogleMaps();
      return new Promise<GeocodeAnswer>((resolve) => {
        new maps.Geocoder().geocode({ location: point }, (results: unknown, status: unknown) => {
          const list = Array.isArray(results) ? results : [];
          resolve({ status: String(status), results: list.map((result) => legacyPlace(result as Record<string, unknown>)) });
        });
      });
    },

    async directions(request, caller = 'form') {
      const maps = await (caller === 'map' ? waitForMapScript() : loadGoogleMaps());
      return directionsWith(maps, request);
    },
  };
}
