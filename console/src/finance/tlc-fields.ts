/**
 * The 26 trip-record columns that for-hire bases file with New York's TLC, derived from a reservation,
 * its job logs (`reportJobLogs`), its assigned offer (`reportAssignedOffer`) and its trip events.
 * Dates and times are always New York's, whatever the company time zone.
 */
import { DateTime } from 'luxon';

type Data = Record<string, unknown>;

export const tlcZone = 'America/New_York';

/** The columns in their filing order: report field path and column label (also the `reportTlcRow` member). */
export const tlcColumns: readonly { readonly path: string; readonly label: string }[] = Object.freeze([
  ['report.tlcDispatchingBaseNumber', 'dispatching_base_number'],
  ['report.tlcPickupDate', 'pickup_date'],
  ['report.tlcPickupTime', 'pickup_time'],
  ['report.tlcDriverLicenseNumber', 'TLC_drivers_license_number'],
  ['report.tlcVehiclePlate', 'license_plate'],
  ['report.tlcAffiliatedBaseNumber', 'affiliated_base_number'],
  ['report.tlcPickupLocationType', 'pickup_location_type'],
  ['report.tlcPickupLocationName', 'pickup_location_name'],
  ['report.tlcPickupLongitude', 'pickup_longitude'],
  ['report.tlcPickupLatitude', 'pickup_latitude'],
  ['report.tlcDropoffDate', 'dropoff_date'],
  ['report.tlcDropoffTime', 'dropoff_time'],
  ['report.tlcDropoffLocationType', 'dropoff_location_type'],
  ['report.tlcDropoffLocationName', 'dropoff_location_name'],
  ['report.tlcDropoffLongitude', 'dropoff_longitude'],
  ['report.tlcDropoffLatitude', 'dropoff_latitude'],
  ['report.tlcCongestionZoneFlag', 'congestion_zone_flag'],
  ['report.tlcSharedRequestFlag', 'shared_request_flag'],
  ['report.tlcSharedMatchFlag', 'shared_match_flag'],
  ['report.tlcAccessARideFlag', 'access_a_ride_flag'],
  ['report.tlcWavRequestFlag', 'WAV_request_flag'],
  ['report.tlcRequestDate', 'request_date'],
  ['report.tlcRequestTime', 'request_time'],
  ['report.tlcOriginatingBaseNumber', 'originating_base_number'],
  ['report.tlcOnSceneDate', 'on_scene_date'],
  ['report.tlcOnSceneTime', 'on_scene_time'],
].map(([path, label]) => Object.freeze({ path, label })));

export type TlcRow = Record<string, string>;

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const mapOf = (value: unknown): Data => (isMap(value) ? value : {});
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '');
const firstText = (...values: unknown[]): string => values.map(text).find((value) => value !== '') ?? '';

/** Epoch milliseconds of an instant, or null. Numbers above 9,999,999,999 are milliseconds. */
export function parseInstant(value: unknown): number | null {
  let ms: number | null = null;
  if (value instanceof Date) ms = value.getTime();
  else if (isMap(value) && typeof value.toDate === 'function') ms = (value.toDate as () => Date)().getTime();
  else if (isMap(value) && (typeof value.seconds === 'number' || typeof value._seconds === 'number')) {
    ms = Number(typeof value.seconds === 'number' ? value.seconds : value._seconds) * 1000;
  } else if (typeof value === 'number') ms = value > 9_999_999_999 ? value : value * 1000;
  else if (typeof value === 'string' && /^\d+$/.test(value.trim())) return parseInstant(Number(value.trim()));
  else if (typeof value === 'string' && value.trim() !== '') {
    const iso = DateTime.fromISO(value.trim(), { setZone: true });
    ms = iso.isValid ? iso.toMillis() : Date.parse(value);
  }
  return ms !== null && Number.isFinite(ms) ? ms : null;
}

const newYork = (ms: number | null, format: string): string =>
  ms === null ? '' : DateTime.fromMillis(ms, { zone: tlcZone }).toFormat(format);
export const tlcDate = (ms: number | null): string => newYork(ms, 'MM-dd-yyyy');
export const tlcTime = (ms: number | null): string => newYork(ms, 'HH:mm:ss');

// ---------------------------------------------------------------- job logs

const tripStatuses = {
  onLocation: ['ppoEFhV1VL98AQhUBInf', 'on location', 'on_location'],
  onBoard: ['GyMszTAcBIYXgbsv3eLQ', 'passenger on board'],
  droppedOff: ['EjzXPazPlo7b2WO1LvdH', 'dropped off'],
} as const;
type TripStatus = keyof typeof tripStatuses;

function statusValue(value: unknown): string {
  const raw = isMap(value) ? (value.id ?? value.status ?? value.value) : value;
  return typeof raw === 'string' ? raw.trim().toLowerCase() : '';
}

function logIs(log: Data, status: TripStatus): boolean {
  const names = tripStatuses[status].map((name) => name.toLowerCase());
  return [log.tripStatus, log.type, log.status].some((value) => names.includes(statusValue(value)));
}

interface TimedLog { log: Data; at: number | null }

function timedLogs(reservation: Data): TimedLog[] {
  const logs = Array.isArray(reservation.reportJobLogs) ? reservation.reportJobLogs.filter(isMap) : [];
  const timed = logs.map((log) => ({ log, at: parseInstant(log.unixTimestamp) ?? parseInstant(log.createdAt) }));
  // Logs without a time sort last; the sort is stable for equal times.
  return timed.sort((a, b) => (a.at === null ? (b.at === null ? 0 : 1) : b.at === null ? -1 : a.at - b.at));
}

const eventLog = (logs: TimedLog[], status: TripStatus): TimedLog | undefined =>
  logs.find((entry) => entry.at !== null && logIs(entry.log, status));

// ---------------------------------------------------------------- instants

/** Seconds of a stored duration: above 1000 seconds, else minutes; "5400s" seconds; null when unknown. */
export function durationSeconds(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const byNumber = (n: number) => (Number.isFinite(n) ? (n > 1000 ? n : n * 60) : null);
  if (typeof value === 'number') return byNumber(value);
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  if (/^[\d.]+s$/i.test(trimmed)) {
    const seconds = Number(trimmed.slice(0, -1));
    return Number.isFinite(seconds) ? seconds : null;
  }
  return trimmed === '' ? null : byNumber(Number(trimmed));
}

interface Instants { pickup: number | null; dropoff: number | null }

function instants(reservation: Data, logs: TimedLog[]): Instants {
  const events = mapOf(reservation.tlcTripEvents);
  const actualPickup = parseInstant(events.actualPickupAtUnix) ?? eventLog(logs, 'onBoard')?.at ?? null;
  const day = reservation.day;
  const pickup = actualPickup ?? (typeof day === 'number' && day > 0 ? day * 1000 : null);
  const actualDropoff = parseInstant(events.actualDropoffAtUnix) ?? eventLog(logs, 'droppedOff')?.at ?? null;
  if (actualDropoff !== null) return { pickup, dropoff: actualDropoff };
  const duration = durationSeconds(reservation.duration);
  return { pickup, dropoff: pickup === null ? null : pickup + (duration ?? 0) * 1000 };
}

// ---------------------------------------------------------------- bases, licences, plates

function licenceNumber(profile: unknown): string {
  const licences = Array.isArray(mapOf(profile).licenses) ? (mapOf(profile).licenses as unknown[]).filter(isMap) : [];
  const tlc = licences.find((licence) => typeof licence.name === 'string' && licence.name.toLowerCase().includes('tlc'));
  return text((tlc ?? licences[0])?.number);
}

/** The dispatching base number of a reservation: its dispatch snapshot, else its company profile's licences. */
export function dispatchingBaseNumber(reservation: unknown): string {
  const record = mapOf(reservation);
  return firstText(mapOf(record.dispatchingBaseSnapshot).baseLicenseNumber) || licenceNumber(record.companyProfile);
}

const profileBaseNumber = (profile: unknown): string =>
  isMap(profile) ? dispatchingBaseNumber({ dispatchingBaseSnapshot: profile.dispatchingBaseSnapshot, companyProfile: profile }) : '';

export function tlcDriverLicenseNumber(reservation: unknown): string {
  const record = mapOf(reservation);
  const offer = mapOf(record.reportAssignedOffer);
  const tlc = mapOf(offer.tlc);
  return firstText(
    mapOf(record.tlcAssignmentSnapshot).driverTlcLicenseNumber,
    mapOf(offer.tlcAssignmentSnapshot).driverTlcLicenseNumber,
    mapOf(tlc.check).license_number,
    tlc.number,
  );
}

export function tlcVehiclePlate(reservation: unknown): string {
  const record = mapOf(reservation);
  const offer = mapOf(record.reportAssignedOffer);
  const vehicle = mapOf(offer.requestedVehicle);
  const main = mapOf(vehicle.mainInfo);
  return firstText(
    mapOf(record.tlcAssignmentSnapshot).vehiclePlate,
    mapOf(offer.tlcAssignmentSnapshot).vehiclePlate,
    main.plate, main.licensePlate, vehicle.plate, vehicle.licensePlate,
  );
}

// ---------------------------------------------------------------- congestion

const congestionIds = ['system:nys-congestion-surcharge', 'system:mta-crz-surcharge'];
const congestionNames = ['new york state congestion surcharge', 'mta congestion relief zone surcharge'];

function isCongestionTax(tax: Data): boolean {
  const id = typeof tax.id === 'string' ? tax.id.trim().toLowerCase() : '';
  const name = firstText(tax.name, tax.label, tax.displayName).replace(/\s*\(system default\)\s*$/i, '').toLowerCase();
  if (!congestionIds.includes(id) && !congestionNames.includes(name)) return false;
  const unit = Number(tax.unitValue);
  const amount = tax.unitValue !== null && tax.unitValue !== '' && Number.isFinite(unit) ? unit : Number(tax.value);
  return Number.isFinite(amount) && amount > 0;
}

function congestionFlag(reservation: Data): string {
  const pack = mapOf(reservation.ratesPack ?? reservation.rateData);
  const taxes = Array.isArray(pack.taxes) ? pack.taxes.filter(isMap) : [];
  return taxes.some(isCongestionTax) ? 'Y' : 'N';
}

// ---------------------------------------------------------------- locations

type Side = 'pickup' | 'dropoff';

function actualLocationName(candidates: Data[]): string {
  for (const log of candidates) {
    const actual = mapOf(log.actualLocation);
    const inner = mapOf(actual.location);
    const name = firstText(log.actualLocationName, actual.name, actual.formatted_address, actual.description, actual.address,
      inner.name, inner.formatted_address, inner.description, log.locationName);
    if (name) return name;
  }
  return '';
}

function coordinatesOf(location: Data, withUnderscored: boolean): { lat: number; lng: number } | null {
  const source = isMap(location.coordinates) ? location.coordinates : location;
  const pick = (...keys: string[]) => keys.map((key) => source[key]).find((value) => value !== undefined && value !== null && value !== '');
  const lat = Number(withUnderscored ? pick('lat', 'latitude', '_lat') : pick('lat', 'latitude'));
  const lng = Number(withUnderscored ? pick('lng', 'longitude', '_long') : pick('lng', 'longitude'));
  return Number.isFinite(lat) && Number.isFinite(lng) ? { lat, lng } : null;
}

function locationOf(reservation: Data, logs: TimedLog[], side: Side): Data {
  const events = mapOf(reservation.tlcTripEvents);
  const actual = side === 'pickup' ? events.actualPickupLocation : events.actualDropoffLocation;
  const log = eventLog(logs, side === 'pickup' ? 'onBoard' : 'droppedOff');
  const candidates = [
    ...(log ? [log.log] : []),
    ...(side === 'pickup' ? logs.filter((entry) => entry.at !== null && logIs(entry.log, 'onLocation')).map((entry) => entry.log) : []),
  ];
  const name = actualLocationName(candidates);
  if (isMap(actual)) {
    if (!name) return actual;
    return {
      coordinates: coordinatesOf(actual, true),
      actualLocationName: firstText(actual.actualLocationName) || name,
      name: firstText(actual.name) || name,
      formatted_address: firstText(actual.formatted_address) || name,
      description: actual.description,
      address: actual.address,
    };
  }
  const logged = log?.log.actualLocation;
  if (isMap(logged)) {
    return { ...logged, name: firstText(logged.name) || name, actualLocationName: name, formatted_address: firstText(logged.formatted_address) || name };
  }
  if ((logged !== undefined && logged !== null) || name) {
    return { formatted_address: name || text(logged), name, actualLocationName: name };
  }
  return mapOf(side === 'pickup' ? reservation.pu : reservation.do);
}

const looksLikeIdentifier = (value: string): boolean => /^ChIJ[\w-]{12,}$/.test(value) || /^[\w-]{24,}$/.test(value);

interface NamedLocation { name: string; viaFlight: boolean; coordinates: { lat: number; lng: number } | null }

function namedLocation(reservation: Data, location: Data, side: Side): NamedLocation {
  const inner = mapOf(location.location);
  const candidates = [location.actualLocationName, location.formatted_address, location.description, location.name,
    location.address, location.locationText, inner.formatted_address, inner.description,
    side === 'pickup' ? reservation.pickup : reservation.dropoff, location.reference];
  const coordinates = coordinatesOf(location, false);
  const name = candidates.map(text).find((value) => value !== '' && !looksLikeIdentifier(value));
  if (name) return { name, viaFlight: false, coordinates };
  const jobType = text(mapOf(reservation.jobType).name).toLowerCase();
  if (jobType === (side === 'pickup' ? 'from airport' : 'to airport')) {
    const flight = firstText(reservation.flightIata, reservation.flightIcao);
    if (flight) return { name: flight, viaFlight: true, coordinates };
  }
  return { name: '', viaFlight: false, coordinates };
}

const airportCodes = ['JFK', 'LGA', 'EWR'];
const airportWords = ['AIRPORT', 'TERMINAL', 'JOHN F KENNEDY', 'LAGUARDIA', 'NEWARK'];

function locationColumns(reservation: Data, logs: TimedLog[], side: Side): [string, string, string, string] {
  const place = namedLocation(reservation, locationOf(reservation, logs, side), side);
  const upper = place.name.toUpperCase();
  const lower = place.name.toLowerCase();
  let type = '';
  let name = place.name;
  if (place.name || place.coordinates) {
    if (place.viaFlight || (upper !== '' && (airportCodes.includes(upper) || airportWords.some((word) => upper.includes(word))))) {
      type = 'Airport';
      name = airportCodes.includes(upper) ? upper
        : upper.includes('JOHN F KENNEDY') ? 'JFK'
          : upper.includes('LAGUARDIA') ? 'LGA'
            : upper.includes('NEWARK') ? 'EWR'
              : upper;
    } else if ([' and ', ' @ ', ' / ', ' corner of ', 'intersection'].some((word) => lower.includes(word))) {
      type = 'Intersection of';
    } else {
      type = 'Exact Address';
    }
  }
  const coordinate = (value: number | undefined) => (value === undefined ? '' : value.toFixed(5));
  return [type, name, coordinate(place.coordinates?.lng), coordinate(place.coordinates?.lat)];
}

// ---------------------------------------------------------------- the row

/** The 26 members of a reservation's trip record, keyed by column label. */
export function deriveTlcRow(reservation: unknown): TlcRow {
  const record = mapOf(reservation);
  const logs = timedLogs(record);
  const { pickup, dropoff } = instants(record, logs);
  const request = [record.createdAt, record.created_at, record.creationTimestamp, record.createdOn]
    .map(parseInstant).find((value) => value !== null) ?? null;
  const onScene = logs.find((entry) => entry.at !== null && logIs(entry.log, 'onLocation'))?.at ?? null;
  const [puType, puName, puLng, puLat] = locationColumns(record, logs, 'pickup');
  const [doType, doName, doLng, doLat] = locationColumns(record, logs, 'dropoff');
  const offer = mapOf(record.reportAssignedOffer);
  const affiliated = profileBaseNumber(offer.companyProfile)
    || profileBaseNumber(mapOf(record.assignedDriver).companyProfile)
    || dispatchingBaseNumber(record);
  return {
    dispatching_base_number: dispatchingBaseNumber(record),
    pickup_date: tlcDate(pickup),
    pickup_time: tlcTime(pickup),
    TLC_drivers_license_number: tlcDriverLicenseNumber(record),
    license_plate: tlcVehiclePlate(record),
    affiliated_base_number: affiliated,
    pickup_location_type: puType,
    pickup_location_name: puName,
    pickup_longitude: puLng,
    pickup_latitude: puLat,
    dropoff_date: tlcDate(dropoff),
    dropoff_time: tlcTime(dropoff),
    dropoff_location_type: doType,
    dropoff_location_name: doName,
    dropoff_longitude: doLng,
    dropoff_latitude: doLat,
    congestion_zone_flag: congestionFlag(record),
    shared_request_flag: 'N',
    shared_match_flag: 'N',
    access_a_ride_flag: '',
    WAV_request_flag: record.accessible ? 'Y' : '',
    request_date: tlcDate(request),
    request_time: tlcTime(request),
    originating_base_number: '',
    on_scene_date: tlcDate(onScene),
    on_scene_time: tlcTime(onScene),
  };
}
