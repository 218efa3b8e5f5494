/**
 * The reservation form's route calculation (run before rating and on save):
 * resolve pickup, stops and drop-off to places (a selected place is reused,
 * typed text is geocoded), ask for the driving route and store it. Only the
 * newest calculation whose inputs did not change meanwhile is stored.
 */
import type { LatLng, MapsService, PlaceResult } from '@/platform/types';
import { failureMessage } from '@/core/failure';
import { postalCodeOf, type PlaceRecord } from '@/widgets/place-field';

export interface FormStopInput {
  key: string;
  text: string;
  place: PlaceRecord | null;
  waitingTime: number;
}

export interface FormRouteInput {
  pickupText: string;
  pickupPlace: PlaceRecord | null;
  dropoffText: string;
  dropoffPlace: PlaceRecord | null;
  stops: FormStopInput[];
}

export type RoutedStop = PlaceRecord & { waitingTime: number };

export interface FormRoute {
  pu: PlaceRecord;
  destination: PlaceRecord;
  stops: RoutedStop[];
  path: LatLng[];
  distanceMeters: number;
  miles: number;
}

export interface FormRouteHooks {
  maps: MapsService;
  read(): FormRouteInput;
  /** The first issue of the form's first section (flight rules left out), or null. */
  validate(): string | null;
  /** The company profile's `commerce.distanceUnit`. */
  distanceUnit(): string;
  store(route: FormRoute): void;
  calculating(active: boolean): void;
  /** The form's banner; an empty text clears it. */
  report(kind: 'success' | 'error', text: string): void;
}

export const routeMessages = {
  failed: 'Unable to calculate route.',
  notFound: (address: string) => `Address not found: ${address}`,
  directionsFailed: (status: string) => `Route calculation failed (${status}).`,
  calculated: (distance: string) => `Route calculated: ${distance}`,
} as const;

/** Metres in the company's unit: kilometres for "km", else miles. */
export function distanceInUnit(meters: number, unit: string): number {
  return unit === 'km' ? meters / 1000 : meters / 1609.344;
}

export function distanceText(meters: number | null | undefined, unit: string): string {
  if (typeof meters !== 'number' || !Number.isFinite(meters)) return 'Not calculated';
  return `${distanceInUnit(meters, unit).toFixed(2)} ${unit === 'km' ? 'km' : 'mi'}`;
}

function snapshot(input: FormRouteInput): string {
  return JSON.stringify([
    input.pickupText, input.pickupPlace?.reference ?? null, input.dropoffText, input.dropoffPlace?.reference ?? null,
    input.stops.map((stop) => [stop.key, stop.text, stop.place?.reference ?? null, stop.waitingTime]),
  ]);
}

function geocodedRecord(place: PlaceResult): PlaceRecord {
  return {
    reference: place.placeId,
    formatted_address: place.formattedAddress,
    description: place.formattedAddress,
    postalCode: postalCodeOf(place),
    coordinates: place.location,
  };
}

export function createFormRouteCalculator(hooks: FormRouteHooks): { calculate(): Promise<boolean> } {
  let sequence = 0;

  /** The selected place when it is what the field shows, else the text geocoded. */
  async function resolve(text: string, place: PlaceRecord | null): Promise<PlaceRecord> {
    if (place && place.formatted_address === text && place.coordinates) return place;
    const answer = await hooks.maps.geocode(text);
    const first = answer.results[0];
    if (answer.status !== 'OK' || !first || !first.location) throw new Error(routeMessages.notFound(text));
    return geocodedRecord(first);
  }

  async function calculate(): Promise<boolean> {
    const number = ++sequence;
    const input = hooks.read();
    const before = snapshot(input);
    hooks.calculating(true);
    hooks.report('error', '');
    try {
      const issue = hooks.validate();
      if (issue) throw new Error(issue);
      const pu = await resolve(input.pickupText, input.pickupPlace);
      const destination = await resolve(input.dropoffText, input.dropoffPlace);
      const stops: RoutedStop[] = [];
      for (const stop of input.stops) {
        if (stop.text.trim() === '') continue;
        stops.push({ ...(await resolve(stop.text, stop.place)), waitingTime: Number(stop.waitingTime) || 0 });
      }
      const answer = await hooks.maps.directions({
        origin: pu.coordinates as LatLng,
        destination: destination.coordinates as LatLng,
        waypoints: stops.map((stop) => stop.coordinates as LatLng),
      });
      if (answer.status !== 'OK' || !answer.route) throw new Error(routeMessages.directionsFailed(answer.status));
      if (number !== sequence || snapshot(hooks.read()) !== before) return false;
      const distanceMeters = answer.route.legs.reduce((sum, leg) => sum + leg.distanceMeters, 0);
      const unit = hooks.distanceUnit();
      hooks.store({
        pu, destination, stops, distanceMeters,
        miles: distanceInUnit(distanceMeters, unit),
        path: answer.route.path.map((point) => ({ lat: point.lat, lng: point.lng })),
      });
      hooks.report('success', routeMessages.calculated(distanceText(distanceMeters, unit)));
      return true;
    } catch (failure) {
      if (number === sequence) hooks.report('error', failureMessage(failure, routeMessages.failed));
      return false;
    } finally {
      if (number === sequence) hooks.calculating(false);
    }
  }

  return { calculate };
}
