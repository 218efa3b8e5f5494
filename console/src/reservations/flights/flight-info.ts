/**
 * Reading a reservation's flight: its label, which end of the flight matters to
 * the trip, airport details, scheduled and live times, live status, and the
 * company API paths for schedule matching and live status.
 */
import type { DocumentData } from '@/platform/types';
import { instantMillis } from '@/reservations/instant';

type Entry = Record<string, unknown>;

export const flightTexts = {
  noFlight: 'No flight',
  noLive: 'No live status',
  airportUnavailable: 'Airport unavailable',
  locationUnavailable: 'Location unavailable',
  scheduleUnavailable: 'Schedule unavailable',
  lookupFailed: 'Flight lookup failed.',
  liveRefreshed: 'Live flight status refreshed.',
} as const;

const hour = 3_600_000;
/** A window starting further ahead than this is not looked up (the provider has no data yet). */
export const lookupHorizonMillis = 36 * hour;

const entry = (value: unknown): Entry => (value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Entry) : {});
const textOf = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '');
const firstText = (...values: unknown[]): string => values.map(textOf).find((value) => value !== '') ?? '';
const firstPresent = (...values: unknown[]): unknown => values.find((value) => value !== undefined && value !== null && value !== '');

export function flightPackOf(reservation: DocumentData): Entry {
  return entry(reservation.flightPack);
}

export function hasSchedule(reservation: DocumentData): boolean {
  const schedule = flightPackOf(reservation).schedule;
  return schedule !== null && typeof schedule === 'object';
}

/** "ICAO / IATA 123" from the distinct codes, else the airline; "No flight" when nothing is known. */
export function flightLabel(reservation: DocumentData): string {
  const pack = flightPackOf(reservation);
  const codes = [...new Set([firstText(pack.icao, reservation.flightIcao), firstText(pack.iata, reservation.flightIata)].filter(Boolean))];
  const name = codes.length > 0 ? codes.join(' / ') : firstText(pack.airline, reservation.flightAirline);
  const number = firstText(pack.number, reservation.flightNumber);
  const label = [name, number].filter(Boolean).join(' ');
  return label || flightTexts.noFlight;
}

export function serviceName(reservation: DocumentData, jobTypeName = ''): string {
  const jobType = reservation.jobType;
  const fromRecord = jobType && typeof jobType === 'object' ? firstText((jobType as Entry).name, (jobType as Entry).type) : textOf(jobType);
  return firstText(jobTypeName, fromRecord) || 'Flight service';
}

/** A service "from … airport" meets an arriving flight; any other sees one depart. */
export function isArrivalService(name: string): boolean {
  return /from\s*airport/i.test(name);
}

export function reservationTimeZone(reservation: DocumentData): string {
  return firstText(entry(reservation.companyProfile).timeZone, reservation.timeZone, reservation.timezone) || 'UTC';
}

export type AirportEnd = 'origin' | 'destination' | 'diverted';

export interface AirportDetails {
  icao: string;
  iata: string;
  name: string;
  city: string;
  country: string;
  timeZone: string;
}

/** Schedule entry overlaid by the stored airport details; the live leg names it when nothing else does. */
export function airportDetails(reservation: DocumentData, end: AirportEnd): AirportDetails {
  const pack = flightPackOf(reservation);
  const schedule = entry(pack.schedule);
  const live = entry(end === 'diverted' ? pack.divertedLive : pack.live);
  const rawBase = end === 'origin' ? schedule.origin : end === 'destination' ? schedule.destination : entry(pack.divertedLive).destination;
  const base = typeof rawBase === 'string' ? { code: rawBase } : entry(rawBase);
  const overlay = entry(end === 'origin' ? pack.originAirport : end === 'destination' ? pack.destinationAirport : pack.divertedDestinationAirport);
  const liveName = end === 'origin' ? firstText(live.originName, typeof live.origin === 'string' ? live.origin : '')
    : firstText(live.destinationName, typeof live.destination === 'string' ? live.destination : '');
  return {
    icao: firstText(overlay.icao, base.code_icao, base.icao, base.code),
    iata: firstText(overlay.iata, base.code_iata, base.iata),
    name: firstText(overlay.name, base.name) || liveName,
    city: firstText(overlay.city, base.city),
    country: firstText(overlay.country, base.country),
    timeZone: firstText(overlay.tz, overlay.timezone, base.tz, base.timezone) || reservationTimeZone(reservation),
  };
}

export function airportCodes(airport: AirportDetails): string {
  return [airport.icao, airport.iata].filter(Boolean).join(' / ') || flightTexts.airportUnavailable;
}

export function airportPlace(airport: AirportDetails): string {
  return [airport.city, airport.country].filter(Boolean).join(' / ') || flightTexts.locationUnavailable;
}

export function scheduledDeparture(reservation: DocumentData): unknown {
  const pack = flightPackOf(reservation);
  const schedule = entry(pack.schedule);
  const live = entry(pack.live);
  return firstPresent(schedule.scheduled_out, schedule.departuretime, schedule.departureTime, pack.departuretime,
    live.scheduleddeparturetime, live.fileddeparturetime);
}

/** The planned arrival, without the diversion. */
export function plannedArrival(reservation: DocumentData): unknown {
  const pack = flightPackOf(reservation);
  const schedule = entry(pack.schedule);
  const live = entry(pack.live);
  return firstPresent(schedule.scheduled_in, schedule.arrivaltime, schedule.arrivalTime, live.scheduledarrivaltime, live.filedarrivaltime);
}

/** The arrival shown: a diverted flight's comes from the diverted leg. */
export function scheduledArrival(reservation: DocumentData): unknown {
  const pack = flightPackOf(reservation);
  if (pack.diverted === true) {
    const diverted = entry(pack.divertedLive);
    return firstPresent(diverted.estimated_on, diverted.actual_on, plannedArrival(reservation));
  }
  return plannedArrival(reservation);
}

/** "Dec 15, 2026, 3:05 PM" in the zone (the machine's when the zone is unknown); "—" when missing. */
export function formatFlightTime(value: unknown, timeZone: string): string {
  const millis = instantMillis(value);
  if (millis === null) return '—';
  const options: Intl.DateTimeFormatOptions = { month: 'short', day: 'numeric', year: 'numeric', hour: 'numeric', minute: '2-digit', hour12: true };
  try {
    return new Intl.DateTimeFormat('en-US', { ...options, timeZone }).format(millis);
  } catch {
    return new Intl.DateTimeFormat('en-US', options).format(millis);
  }
}

export type FlightSide = 'departure' | 'arrival';
export type StatusTone = 'danger' | 'success' | 'warning' | 'neutral';

/** The live data of a side: the diverted leg's for a diverted arrival. */
export function liveLeg(reservation: DocumentData, side: FlightSide): Entry | null {
  const pack = flightPackOf(reservation);
  const leg = side === 'arrival' && pack.diverted === true ? pack.divertedLive : pack.live;
  return leg !== null && typeof leg === 'object' ? (leg as Entry) : null;
}

export function liveStatusText(leg: Entry | null, side: FlightSide): string {
  if (!leg) return flightTexts.noLive;
  if (leg.cancelled === true) return 'Cancelled';
  const given = firstText(leg.statusText, leg.status);
  if (given) return given;
  if (side === 'departure') {
    if (firstPresent(leg.actual_off, leg.actualdeparturetime) !== undefined) return 'Departed';
    if (firstPresent(leg.actual_out) !== undefined) return 'Gate departed';
    return 'Scheduled';
  }
  if (firstPresent(leg.actual_on, leg.actualarrivaltime) !== undefined) return 'Landed';
  if (firstPresent(leg.actual_off) !== undefined) return 'On air';
  return 'Scheduled';
}

export function statusTone(text: string): StatusTone {
  const lower = text.toLowerCase();
  if (lower.includes('cancel')) return 'danger';
  if (lower.includes('departed') || lower.includes('landed')) return 'success';
  if (lower.includes('gate') || lower.includes('air') || lower.includes('scheduled')) return 'warning';
  return 'neutral';
}

export function liveTime(leg: Entry | null, side: FlightSide): unknown {
  if (!leg) return undefined;
  return side === 'departure'
    ? firstPresent(leg.actual_off, leg.actual_out, leg.actualdeparturetime, leg.estimateddeparturetime)
    : firstPresent(leg.actual_on, leg.actualarrivaltime, leg.estimated_on, leg.estimatedarrivaltime);
}

// ---------------------------------------------------------------- schedule lookup

export interface LookupWindow {
  from: number;
  to: number;
}

/** "to airport": 2 h before to 12 h after pickup (the flight departs after the drop-off); otherwise the 24 h before pickup. */
export function lookupWindow(pickupMillis: number, jobTypeName: string): LookupWindow {
  return jobTypeName.toLowerCase().includes('to airport')
    ? { from: pickupMillis - 2 * hour, to: pickupMillis + 12 * hour }
    : { from: pickupMillis - 24 * hour, to: pickupMillis };
}

export function beyondLookupHorizon(window: LookupWindow, nowMillis: number): boolean {
  return window.from - nowMillis > lookupHorizonMillis;
}

export interface SchedulePathInput {
  window: LookupWindow;
  iata: string;
  icao: string;
  number: string;
  pickupMillis: number;
  pickupAddress: string;
  dropoffAddress: string;
}

export function compactFlightNumber(number: string): string {
  return number.replace(/\s+/g, '');
}

/** The `flights-schedules/…` path, every segment URI-encoded; absent codes travel as "null". */
export function flightSchedulesPath(input: SchedulePathInput): string {
  const iata = input.iata.trim();
  const icao = input.icao.trim();
  const segments = [
    new Date(input.window.from).toISOString(),
    new Date(input.window.to).toISOString(),
    iata || icao,
    icao || 'null',
    iata || 'null',
    compactFlightNumber(input.number),
    '100',
    String(Math.floor(input.pickupMillis / 1000)),
    input.pickupAddress,
    input.dropoffAddress,
  ];
  return `flights-schedules/${segments.map(encodeURIComponent).join('/')}`;
}

/** The job type's id for the query: its `jobType`, else its `type`. */
export function jobTypeQuery(jobType: unknown): string {
  const record = entry(jobType);
  return firstText(record.jobType, record.type);
}

export function jobTypeLabel(jobType: unknown): string {
  const record = entry(jobType);
  return firstText(record.name, record.type);
}

/** The flight of a schedule answer: `flight`, else `data.flight`. */
export function matchedFlight(answer: unknown): Entry | null {
  const record = entry(answer);
  const flight = firstPresent(record.flight, entry(record.data).flight);
  return flight !== undefined && typeof flight === 'object' ? (flight as Entry) : null;
}

// ---------------------------------------------------------------- live status

/** The code asked for live status: airline code and number, spaces removed; "" without a flight. */
export function liveFlightCode(reservation: DocumentData): string {
  const pack = flightPackOf(reservation);
  const code = firstText(reservation.flightCode, reservation.flightIata, reservation.flightIcao, reservation.flightAirline);
  if (!code) return '';
  return compactFlightNumber(`${code}${firstText(reservation.flightNumber, pack.number)}`);
}

export function liveDepartureTime(reservation: DocumentData): unknown {
  const pack = flightPackOf(reservation);
  return firstPresent(pack.departuretime, entry(pack.schedule).departuretime, reservation.day);
}

/** The live record in a live-status answer: its body (JSON text parsed), then the first flight. */
export function liveRecordOf(answer: unknown): unknown {
  const record = entry(answer);
  let body: unknown = firstPresent(record.body, entry(record.data).body) ?? answer;
  if (typeof body === 'string') {
    try {
      body = JSON.parse(body) as unknown;
    } catch {
      // Not JSON: the text is the live data as it is.
    }
  }
  const bodyRecord = entry(body);
  const flights = entry(bodyRecord.FlightInfoExResult).flights;
  return firstPresent(Array.isArray(flights) ? flights[0] : undefined, bodyRecord.flight) ?? body;
}
