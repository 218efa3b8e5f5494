/**
 * The local maps adapter: the local backend's offline gazetteer, geocoder and
 * road graph under the company API's `geo/` routes, and its bundled map style.
 * Answers have the shapes of the older web services, read as the cloud adapter
 * reads them, with the same failure texts.
 */
import type { LocalHttp, TokenSource } from '../local/http';
import { legacyPlace, mapsMessages, readLatLng } from './google';
import { platformSettings } from '../settings';
import { createBoundaryLookup } from './boundaries';
import type { DirectionsAnswer, LatLng, MapsService, PlaceSearch, PlaceSuggestion, RoutePoint } from './types';

interface Prediction {
  place_id?: string;
  description?: string;
  main_text?: string;
  secondary_text?: string;
  types?: string[];
}

function query(entries: Record<string, string>): string {
  return new URLSearchParams(entries).toString();
}

function pointText(point: RoutePoint): string {
  return typeof point === 'string' ? point : `${point.lat},${point.lng}`;
}

function sessionId(): string {
  return typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);
const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

function suggestionOf(prediction: Prediction): PlaceSuggestion {
  const description = textOf(prediction.description);
  return {
    id: textOf(prediction.place_id) || description,
    primary: textOf(prediction.main_text) || description,
    secondary: textOf(prediction.secondary_text),
    description,
    types: strings(prediction.types),
    source: 'predictions',
    raw: prediction,
  };
}

export function createLocalMaps(
  http: LocalHttp,
  token: TokenSource,
  styleUrl: string,
  boundaries = { url: platformSettings.maps.boundariesUrl, key: platformSettings.maps.geoapifyKey },
): MapsService {
  const get = <T>(path: string) => http.json<T>('GET', `/api/geo/${path}`, { token });

  function createPlaceSearch(): PlaceSearch {
    let session = sessionId();
    return {
      async suggest(input) {
        const answer = await get<{ status?: string; predictions?: Prediction[] }>(
          `places/autocomplete?${query({ input, sessiontoken: session })}`,
        );
        const status = String(answer?.status ?? '');
        if (status === 'ZERO_RESULTS') return [];
        if (status !== 'OK') throw new Error(mapsMessages.predictionsFailed(status || 'UNKNOWN_ERROR'));
        return (answer.predictions ?? []).map(suggestionOf);
      },
      async details(suggestion) {
        const answer = await get<{ status?: string; result?: Record<string, unknown> }>(
          `places/details?${query({ place_id: suggestion.id, sessiontoken: session })}`,
        );
        const status = String(answer?.status ?? '');
        if (status !== 'OK' || !answer.result) throw new Error(mapsMessages.detailsFailed(status || 'UNKNOWN_ERROR'));
        return legacyPlace(answer.result);
      },
      newSession() {
        session = sessionId();
      },
    };
  }

  return {
    provider: 'offline',
    styleUrl,
    createPlaceSearch,
    boundariesPartOf: createBoundaryLookup(boundaries.url, boundaries.key),

    async geocode(address) {
      const answer = await get<{ status?: string; results?: Record<string, unknown>[] }>(`geocode?${query({ address })}`);
      return { status: String(answer?.status ?? ''), results: (answer?.results ?? []).map(legacyPlace) };
    },

    async directions(request): Promise<DirectionsAnswer> {
      const entries: Record<string, string> = {
        origin: pointText(request.origin),
        destination: pointText(request.destination),
      };
      if (request.waypoints.length > 0) entries.waypoints = request.waypoints.map(pointText).join('|');
      const answer = await get<{ status?: string; routes?: { legs?: Record<string, Record<string, unknown>>[]; overview_path?: unknown[] }[] }>(
        `directions?${query(entries)}`,
      );
      const status = String(answer?.status ?? '');
      const route = answer?.routes?.[0];
      if (status !== 'OK' || !route) return { status: status || 'UNKNOWN_ERROR', route: null };
      return {
        status,
        route: {
          legs: (route.legs ?? []).map((leg) => ({
            distanceMeters: Number(leg.distance?.value) || 0,
            distanceText: textOf(leg.distance?.text),
            durationSeconds: Number(leg.duration?.value) || 0,
            start: readLatLng(leg.start_location),
            end: readLatLng(leg.end_location),
          })),
          path: (route.overview_path ?? []).map(readLatLng).filter((point): point is LatLng => point !== null),
        },
      };
    },
  };
}
