/**
 * The form's flight schedule lookup (450 ms after the last trigger, newest
 * answer only) and the detail's live status refresh. Flight data comes only
 * from the company API.
 */
import type { DocumentData } from '@/platform/types';
import { api } from '@/core/api';
import { failureMessage } from '@/core/failure';
import {
  beyondLookupHorizon, compactFlightNumber, flightSchedulesPath, flightTexts, jobTypeLabel, jobTypeQuery, liveDepartureTime,
  liveFlightCode, liveRecordOf, lookupWindow, matchedFlight,
} from './flight-info';

export const lookupDebounceMillis = 450;

export interface FlightLookupInput {
  /** Pickup instant in the profile's zone; null when the date, time or zone is not valid. */
  pickupMillis: number | null;
  flightNumber: string;
  iata: string;
  icao: string;
  /** The selected places' `formatted_address`, else the typed texts. */
  pickupAddress: string;
  dropoffAddress: string;
  /** The chosen job type record (`name`, `type`, `jobType`), or null. */
  jobType: unknown;
}

export function canLookUp(input: FlightLookupInput): boolean {
  return input.pickupMillis !== null && Number.isFinite(input.pickupMillis)
    && compactFlightNumber(input.flightNumber) !== ''
    && (input.iata.trim() !== '' || input.icao.trim() !== '')
    && input.pickupAddress.trim() !== '' && input.dropoffAddress.trim() !== ''
    && input.jobType !== null && input.jobType !== undefined;
}

export interface FlightLookupHooks {
  read(): FlightLookupInput;
  /** The new `flightPack`: a matched flight, or a `noMatch` / `dayLimitExceeded` marker. */
  store(pack: Record<string, unknown>): void;
  checking(active: boolean): void;
  /** A failed lookup; the previous `flightPack` stays. */
  failed(message: string): void;
  now?: () => number;
  get?: (path: string, query: Record<string, string>) => Promise<unknown>;
}

export interface FlightLookup {
  /** A trigger (date, time, job type, places, profile, flight number, airline): restarts the 450 ms timer. */
  trigger(): void;
  /** Runs at once (the "Retry" button). */
  run(): Promise<void>;
  /** `flightPack` was cleared: a running lookup's answer is dropped. */
  invalidate(): void;
  dispose(): void;
}

export function createFlightLookup(hooks: FlightLookupHooks): FlightLookup {
  const now = hooks.now ?? Date.now;
  const get = hooks.get ?? ((path, query) => api.get(path, query));
  let sequence = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  async function run(): Promise<void> {
    const input = hooks.read();
    if (!canLookUp(input)) return;
    const number = ++sequence;
    hooks.checking(true);
    const pickupMillis = input.pickupMillis as number;
    const window = lookupWindow(pickupMillis, jobTypeLabel(input.jobType));
    const flight = { number: compactFlightNumber(input.flightNumber), iata: input.iata.trim(), icao: input.icao.trim() };
    try {
      if (beyondLookupHorizon(window, now())) {
        hooks.store({ dayLimitExceeded: true, ...flight });
        return;
      }
      const path = flightSchedulesPath({
        window, iata: flight.iata, icao: flight.icao, number: flight.number, pickupMillis,
        pickupAddress: input.pickupAddress, dropoffAddress: input.dropoffAddress,
      });
      const answer = await get(path, { jobType: jobTypeQuery(input.jobType) });
      if (number !== sequence) return;
      const matched = matchedFlight(answer);
      hooks.store(matched ? structuredClone(matched) : { noMatch: true, ...flight });
    } catch (failure) {
      if (number === sequence) hooks.failed(failureMessage(failure, flightTexts.lookupFailed));
    } finally {
      if (number === sequence) hooks.checking(false);
    }
  }

  return {
    trigger() {
      cancelTimer();
      timer = setTimeout(() => {
        timer = null;
        void run();
      }, lookupDebounceMillis);
    },
    run: () => {
      cancelTimer();
      return run();
    },
    invalidate() {
      sequence += 1;
      hooks.checking(false);
    },
    dispose() {
      cancelTimer();
      sequence += 1;
    },
  };
}

/**
 * The detail's "Refresh live status": the live record for the reservation's
 * flight, to be shown as `flightPack.live` of the displayed record (nothing is
 * saved). Rejects with the company API's error.
 */
export async function fetchLiveFlightStatus(
  reservation: DocumentData,
  get: (path: string, query: Record<string, string>) => Promise<unknown> = (path, query) => api.get(path, query),
): Promise<unknown> {
  const departure = liveDepartureTime(reservation);
  const answer = await get('get-flight-info/', {
    flightNumber: liveFlightCode(reservation),
    departuretime: departure === undefined || departure === null ? '' : String(departure),
  });
  return liveRecordOf(answer);
}

/** The displayed record with the live data merged in. */
export function withLiveStatus(reservation: DocumentData, live: unknown): DocumentData {
  const pack = reservation.flightPack && typeof reservation.flightPack === 'object' ? reservation.flightPack : {};
  return { ...reservation, flightPack: { ...pack, live } };
}
