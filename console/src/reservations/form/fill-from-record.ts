/** Filling the form from a stored reservation (edit mode). */
import type { DocumentData } from '@/platform/types';
import { readStoredFare } from '@/reservations/pricing/fare';
import {
  byId, defaultForm, idOf, isHourly, localKey, mergedJobType, profileZone, readMinutesQty,
  type FormStop, type Passenger, type ReferenceData, type ReservationForm,
} from './form-model';
import { wallFieldsOf } from './pickup-day';

function text(value: unknown): string {
  return typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value);
}

function record(value: unknown): DocumentData | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as DocumentData) : null;
}

function list(value: unknown): DocumentData[] {
  return Array.isArray(value) ? value.filter((entry): entry is DocumentData => record(entry) !== null) : [];
}

function jobTypeRef(serviceType: DocumentData): string {
  return idOf(serviceType.jobType);
}

/** The service type a stored reservation was booked with. */
export function resolveServiceType(stored: DocumentData, serviceTypes: DocumentData[]): string {
  const candidates = [idOf(stored.serviceType), text(stored.serviceTypeId), idOf(stored.jobType), text(stored.jobTypeId)].filter(Boolean);
  for (const id of candidates) if (byId(serviceTypes, id)) return id;
  const jobTypeIds = [idOf(record(stored.jobType)?.jobType), idOf(record(stored.serviceType)?.jobType), ...candidates].filter(Boolean);
  const sameJob = serviceTypes.filter((s) => jobTypeIds.includes(jobTypeRef(s)));
  if (sameJob.length > 0) {
    const vehicleId = idOf(stored.vehicleType) || text(stored.vehicleTypeId);
    const withVehicle = sameJob.find((s) => Array.isArray(s.vehicleType) && (s.vehicleType as unknown[]).map(idOf).includes(vehicleId));
    return idOf(withVehicle ?? sameJob[0]);
  }
  for (const source of [stored.jobType, stored.serviceType]) {
    const name = text(record(source)?.name).trim().toLowerCase();
    if (!name) continue;
    const found = serviceTypes.find((s) => text(s.name).trim().toLowerCase() === name);
    if (found) return idOf(found);
  }
  return '';
}

function noteText(stored: DocumentData, type: string): string {
  const note = list(stored.notes).find((entry) => entry.type === type);
  return text(note?.text ?? note?.note ?? note?.value);
}

function anySend(group: unknown, recipients: string[]): boolean {
  const value = record(group);
  return recipients.some((name) => record(value?.[name])?.send === true);
}

/** The notification switches a stored record carries. */
type Switches = Pick<ReservationForm,
  'sendConfirmation' | 'sendReceipt' | 'sendDriverNotice' | 'sendQuote' | 'sendSmsConfirmation' | 'sendSmsReceipt' | 'sendSmsDriverNotice' | 'sendSmsQuote'>;

/**
 * The notification switches a stored record carries. A record that never
 * stored a matrix keeps the form's defaults: reading it as "all off" would
 * make "Save & send notifications" send nothing.
 */
export function notificationSwitches(stored: DocumentData): Partial<Switches> {
  const mail = record(stored.confirmationEmails);
  const sms = record(stored.confirmationSMS);
  const switches: Partial<Switches> = {};
  if (mail) {
    switches.sendConfirmation = anySend(mail.confirmation, ['passenger', 'owner', 'dispatcher']);
    switches.sendReceipt = anySend(mail.receipt, ['passenger']);
    switches.sendDriverNotice = anySend(mail.driverAssignation, ['passenger', 'owner', 'driver']);
    switches.sendQuote = anySend(mail.quotation, ['passenger']);
  }
  if (sms) {
    switches.sendSmsConfirmation = anySend(sms.confirmation, ['passenger', 'owner']);
    switches.sendSmsReceipt = anySend(sms.receipt, ['passenger']);
    switches.sendSmsDriverNotice = anySend(sms.driverAssignation, ['passenger', 'owner', 'driver']);
    switches.sendSmsQuote = anySend(sms.quotation, ['passenger']);
  }
  return switches;
}

function statusValue(value: unknown, current: string): string {
  if (value === null || value === undefined || value === '') return current;
  return record(value) ? idOf(value) : text(value);
}

function placeAddress(place: unknown): string {
  const value = record(place);
  return text(value?.formatted_address || value?.description);
}

function quoteFlag(stored: DocumentData, flag: 'requestQuote' | 'quoteRequest'): boolean {
  const sources = [stored, record(stored.rateData), record(stored.ratesPack), record(stored.manualRatesPack)];
  return sources.some((source) => source?.[flag] === true);
}

export interface FilledForm {
  form: ReservationForm;
  places: { pickup: DocumentData | null; dropoff: DocumentData | null; stops: Record<string, DocumentData> };
  /** The balance of the record, for the amount to collect. */
}

export function fillFromRecord(stored: DocumentData, refs: ReferenceData, balance: number): FilledForm {
  const form = defaultForm(refs);
  form.readableId = text(stored.readableId);
  const profileId = idOf(stored.companyProfile) || text(stored.companyProfileId);
  if (profileId) form.companyProfileId = profileId;
  const profile = byId(refs.profiles, form.companyProfileId) ?? record(stored.companyProfile);
  const fields = wallFieldsOf(stored.day, profileZone(profile, stored));
  if (fields) Object.assign(form, fields);

  form.serviceTypeId = resolveServiceType(stored, refs.serviceTypes);
  const serviceType = byId(refs.serviceTypes, form.serviceTypeId);
  const jobType = mergedJobType(serviceType, refs.jobTypes);
  form.vehicleTypeId = idOf(stored.vehicleType) || text(stored.vehicleTypeId);
  form.pickup = placeAddress(stored.pu);
  form.dropoff = placeAddress(stored.do);
  const stopPlaces: Record<string, DocumentData> = {};
  form.waypoints = list(stored.waypoints).map((waypoint): FormStop => {
    const key = localKey('stop');
    stopPlaces[key] = { ...waypoint };
    return { key, address: placeAddress(waypoint), waitingTime: Number(waypoint.waitingTime) || 0 };
  });
  form.route = record(stored.pu) ? {
    pu: record(stored.pu) ?? undefined, destination: record(stored.do) ?? undefined, stops: list(stored.waypoints),
    path: Array.isArray(stored.path) ? (stored.path as { lat: number; lng: number }[]) : [],
    distanceMeters: typeof stored.distanceMeters === 'number' ? stored.distanceMeters : undefined,
    miles: typeof stored.miles === 'number' ? stored.miles : undefined,
  } : {};
  form.minutesQty = isHourly(jobType, serviceType) ? readMinutesQty(stored, serviceType) : null;

  const pack = record(stored.flightPack);
  form.flightAirline = text(stored.flightAirline || pack?.airline);
  form.flightNumber = text(stored.flightNumber || pack?.number);
  form.flightIata = text(stored.flightIata || pack?.iata);
  form.flightIcao = text(stored.flightIcao || pack?.icao);
  form.flightPack = pack ? { ...pack } : null;

  form.promoCodes = [...new Set((Array.isArray(stored.promoCodes) ? stored.promoCodes : []).map((code) => text(code).trim().toUpperCase()).filter(Boolean))];
  const fences = Array.isArray(stored.geofences) ? stored.geofences : Array.isArray(stored.fencesList) ? stored.fencesList : [];
  form.geofenceIds = fences.map(idOf).filter(Boolean);
  const passenger = record(stored.passenger);
  form.passengerQty = passenger?.qty === undefined || passenger.qty === null ? null : (passenger.qty as number);
  form.luggageQty = passenger?.luggage === undefined || passenger.luggage === null ? 0 : (passenger.luggage as number);
  form.passengerNote = noteText(stored, 'passenger');
  form.driverNote = text(stored.notesForDriver) || noteText(stored, 'driver');
  form.allNote = text(stored.notesForAll) || noteText(stored, 'all');
  form.childSeat = stored.childSeat === true;
  form.accessible = stored.accessible === true;
  form.meetAndGreet = stored.meetAndGreet === true;
  form.petFriendly = stored.petFriendly === true;

  form.dispatcherId = idOf(stored.dispatcher);
  form.publishAnticipation = Number(stored.publishAnticipation) || 0;
  form.driverStatus = statusValue(stored.driverStatus, form.driverStatus);
  form.reservationStatus = statusValue(stored.reservationStatus, form.reservationStatus);
  form.tripStatus = statusValue(stored.tripStatus, form.tripStatus ?? '') || null;
  const driver = record(stored.assignedDriver);
  form.assignedDriver = driver ? text(driver.email || driver.uid) : text(stored.assignedDriver);
  form.driverAmount = stored.driverAmount === undefined ? null : (stored.driverAmount as number | null);

  form.selectedAddons = list(stored.addOns).map((addOn) => ({ ...addOn }));
  form.autoRate = stored.autoRate !== false;
  const vehicle = byId(refs.vehicleTypes, form.vehicleTypeId);
  form.rateData = readStoredFare(stored, vehicle?.rates);
  const manual = record(stored.manualRatesPack);
  form.manualRates = list(manual?.rateSpread).map((row) => ({
    key: localKey('row'), reference: text(row.reference ?? row.name), units: row.units ?? 1,
    unitPrice: row.unitPrice ?? null, taxable: row.taxable === true,
    ...(row.requested ? { requested: true, requestedKey: text(row.requestedKey) } : {}),
  }));
  const taxes = record(stored.manualTaxes);
  form.saleTax = Number(record(taxes?.saleTax)?.value) || 0;
  form.creditCardFee = Number(record(taxes?.creditCardFee)?.value) || 0;
  form.requestQuote = quoteFlag(stored, 'requestQuote');
  form.quoteRequest = quoteFlag(stored, 'quoteRequest');
  form.quoteSentAt = typeof stored.quoteSentAt === 'number' ? stored.quoteSentAt : null;

  form.clientId = idOf(stored.client);
  form.passengers = list(stored.passengers).map((p): Passenger => ({ ...p, key: localKey('passenger') }));
  const merchantId = text(record(stored.commerce)?.merchantAccountId);
  if (merchantId) form.merchantId = merchantId;
  form.paymentStatus = statusValue(stored.paymentStatus, '');
  form.collectAmount = Math.max(0, balance);
  Object.assign(form, notificationSwitches(stored));
  return {
    form,
    places: { pickup: record(stored.pu), dropoff: record(stored.do), stops: stopPlaces },
  };
}
