/** The record the form writes, and the notification switches it carries. */
import type { DocumentData } from '@/platform/types';
import { storedManualRows, storedManualTaxes } from '@/reservations/pricing/manual';
import { newClientId, type ReservationForm } from './form-model';

type Send = { send: boolean };
const send = (value: boolean): Send => ({ send: value });

/** Which mails an update sends; a quote sends only the quotation. */
export function confirmationEmails(form: ReservationForm, quote: boolean): DocumentData {
  const confirmation = form.sendConfirmation && !quote;
  const driver = form.sendDriverNotice && !quote;
  return {
    send: true,
    confirmation: { passenger: send(confirmation), owner: send(confirmation), dispatcher: send(confirmation) },
    receipt: { passenger: send(form.sendReceipt && !quote) },
    cancellation: { passenger: send(false), owner: send(false), dispatcher: send(false), driver: send(false) },
    driverAssignation: { passenger: send(driver), owner: send(driver), driver: send(driver) },
    refund: { passenger: send(false), owner: send(false) },
    quotation: { passenger: send(quote || form.sendQuote) },
  };
}

export function confirmationSMS(form: ReservationForm, quote: boolean): DocumentData {
  const confirmation = form.sendSmsConfirmation && !quote;
  const driver = form.sendSmsDriverNotice && !quote;
  return {
    send: true,
    confirmation: { passenger: send(confirmation), owner: send(confirmation) },
    receipt: { passenger: send(form.sendSmsReceipt && !quote) },
    cancellation: { passenger: send(false), owner: send(false), dispatcher: send(false), driver: send(false) },
    driverAssignation: { passenger: send(driver), owner: send(driver), driver: send(driver) },
    refund: { passenger: send(false), owner: send(false) },
    quotation: { passenger: send(quote || form.sendSmsQuote) },
  };
}

export interface BuildInput {
  form: ReservationForm;
  mode: 'create' | 'edit';
  loaded: DocumentData | null;
  day: number | null;
  zone: string;
  profile: DocumentData | null;
  serviceType: DocumentData | null;
  jobType: DocumentData | null;
  vehicle: DocumentData | null;
  hourly: boolean;
  client: DocumentData | null;
  /** The places picked in the address fields, by stop key for stops. */
  places: { pickup: DocumentData | null; dropoff: DocumentData | null; stops: Record<string, DocumentData | null | undefined> };
  currency: string;
  total: number;
  /** The save sends a quote. */
  quote: boolean;
  quotedStatus: string;
  now: number;
}

function blankToNull(value: unknown): unknown {
  return typeof value === 'string' && value.trim() === '' ? null : value ?? null;
}

function typedPlace(text: string): DocumentData {
  return { formatted_address: text, description: text, coordinates: { lat: null, lng: null } };
}

function withId(value: DocumentData | null): DocumentData | null {
  return value ? { ...value, id: value.id } : null;
}

function driverAmount(value: unknown): number | null {
  if (value === '') return null;
  if (value === null || value === undefined) return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

function withoutKey(entry: DocumentData): DocumentData {
  const { key: _key, ...rest } = entry;
  return rest;
}

export function buildSavedRecord(input: BuildInput): DocumentData {
  const { form, loaded } = input;
  const route = form.route;
  const { id: _id, ...base } = loaded ?? {};
  const stored = loaded ?? {};
  const calculatedStops = Array.isArray(route.stops) ? route.stops : [];
  let nextStop = 0;
  const waypoints = form.waypoints
    .filter((stop) => stop.address.trim() !== '')
    .map((stop) => {
      const from = calculatedStops[nextStop++] ?? input.places.stops[stop.key] ?? {};
      return {
        ...from,
        formatted_address: (from.formatted_address as string | undefined) ?? stop.address,
        description: (from.description as string | undefined) ?? stop.address,
        waitingTime: Number(stop.waitingTime) || 0,
      };
    });
  const quoteInvolved = input.quote || form.requestQuote;
  const requestQuote = input.quote ? true : form.requestQuote;
  const quoteRequest = input.quote ? false : form.quoteRequest;
  const quoteFlags = quoteInvolved ? { requestQuote, quoteRequest } : {};
  const fare = form.autoRate && form.rateData ? { ...form.rateData, ...quoteFlags } : null;
  const profileCommerce = (input.profile?.commerce as DocumentData | undefined) ?? {};
  const storedCommerce = (stored.commerce as DocumentData | undefined) ?? {};
  const firstPassenger = form.passengers[0] ?? null;
  const passengers = form.passengers.map(withoutKey);
  let client: DocumentData | null = null;
  if (form.clientId === newClientId) client = { ...form.newClient, new: true, passengers: passengers.map((p) => ({ ...p })) };
  else if (input.client) client = { ...input.client };

  const record: DocumentData = {
    ...base,
    day: input.day,
    time: stored.time ?? null,
    minutesQty: input.hourly ? form.minutesQty : null,
    pu: route.pu ?? (stored.pu as DocumentData | undefined) ?? typedPlace(form.pickup),
    do: route.destination ?? (stored.do as DocumentData | undefined) ?? typedPlace(form.dropoff),
    waypoints,
    path: route.path ?? stored.path ?? [],
    distanceMeters: route.distanceMeters ?? stored.distanceMeters ?? null,
    miles: route.miles ?? stored.miles ?? null,
    companyProfile: input.profile ? { ...input.profile, timeZone: input.zone, id: input.profile.id } : null,
    companyProfileId: form.companyProfileId || null,
    serviceType: withId(input.serviceType),
    serviceTypeId: form.serviceTypeId || null,
    jobType: input.jobType ? { ...input.jobType } : null,
    vehicleType: withId(input.vehicle),
    vehicleTypeId: form.vehicleTypeId || null,
    flightAirline: blankToNull(form.flightAirline),
    flightNumber: blankToNull(form.flightNumber),
    flightIata: blankToNull(form.flightIata),
    flightIcao: blankToNull(form.flightIcao),
    flightCode: blankToNull(form.flightIata) ?? blankToNull(form.flightIcao) ?? blankToNull(form.flightAirline),
    flightPack: form.flightPack ? { ...form.flightPack } : null,
    geofences: [...form.geofenceIds],
    client,
    passengers,
    passenger: {
      ...(firstPassenger ? withoutKey(firstPassenger) : {}),
      id: firstPassenger?.id ?? client?.id ?? null,
      qty: Number.isFinite(Number(form.passengerQty)) && form.passengerQty !== null && form.passengerQty !== '' ? Number(form.passengerQty) : 1,
      luggage: Number(form.luggageQty) || 0,
    },
    dispatcher: form.dispatcherId || null,
    publishAnticipation: Number(form.publishAnticipation) || 0,
    assignedDriver: form.assignedDriver || null,
    driverAmount: driverAmount(form.driverAmount),
    driverStatus: form.driverStatus || null,
    reservationStatus: input.quote ? input.quotedStatus : form.reservationStatus || null,
    tripStatus: form.tripStatus || null,
    childSeat: form.childSeat,
    accessible: form.accessible,
    meetAndGreet: form.meetAndGreet,
    petFriendly: form.petFriendly,
    addOns: form.selectedAddons.map((addOn) => ({ ...addOn })),
    promoCodes: [...new Set(form.promoCodes.map((code) => code.trim().toUpperCase()).filter(Boolean))],
    autoRate: form.autoRate,
    rateData: fare,
    ratesPack: fare ? { ...fare } : null,
    manualRatesPack: { rateSpread: storedManualRows(form.manualRates), roundedPrice: input.total, ...quoteFlags },
    requestQuote,
    quoteRequest,
    quoteSentAt: input.quote ? input.now : form.quoteSentAt,
    manualTaxes: storedManualTaxes(form, input.profile),
    price: input.total,
    generatedPrice: input.total,
    commerce: {
      ...profileCommerce,
      ...storedCommerce,
      currency: input.currency,
      distanceUnit: (profileCommerce.distanceUnit as string | undefined) ?? 'mi',
      merchantAccountId: form.merchantId || null,
    },
    notesForAll: form.allNote || form.passengerNote,
    notesForDriver: form.driverNote,
    notes: [
      { type: 'passenger', label: 'Passenger', text: form.passengerNote },
      { type: 'driver', label: 'Driver', text: form.driverNote },
      { type: 'all', label: 'For all', text: form.allNote },
    ],
    paymentStatus: input.mode === 'edit' ? form.paymentStatus || stored.paymentStatus || null : null,
    transactions: Array.isArray(stored.transactions) ? stored.transactions : [],
  };
  if (client && client.id === undefined && form.clientId !== newClientId) delete client.id;
  if (input.mode === 'edit') {
    record.confirmationEmails = confirmationEmails(form, input.quote);
    record.confirmationSMS = confirmationSMS(form, input.quote);
  }
  return record;
}
