/**
 * The reservation form's flat model, its defaults, its sections and the values
 * derived from the model and the company's reference data.
 */
import type { DocumentData } from '@/platform/types';
import type { ManualRateRow } from '@/reservations/pricing/manual';
import type { Fare } from '@/reservations/pricing/fare';
import { isValidZone } from './pickup-day';

export interface FormStop {
  key: string;
  address: string;
  waitingTime: number | string;
}

export interface NewClient {
  type: 'individual' | 'corporate';
  name: string;
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  additionalPhone: string;
}

export interface FormRouteState {
  pu?: DocumentData;
  destination?: DocumentData;
  stops?: DocumentData[];
  path?: { lat: number; lng: number }[];
  distanceMeters?: number;
  miles?: number;
}

export type Passenger = DocumentData & { key: string };

export interface ReservationForm {
  readableId: string;
  companyProfileId: string;
  serviceTypeId: string;
  vehicleTypeId: string;
  date: string;
  time: string;
  pickup: string;
  dropoff: string;
  waypoints: FormStop[];
  route: FormRouteState;
  minutesQty: number | null;
  flightAirline: string;
  flightNumber: string;
  flightIata: string;
  flightIcao: string;
  flightPack: DocumentData | null;
  promoCodes: string[];
  geofenceIds: string[];
  passengerQty: number | string | null;
  luggageQty: number | string | null;
  passengerNote: string;
  driverNote: string;
  allNote: string;
  childSeat: boolean;
  accessible: boolean;
  meetAndGreet: boolean;
  petFriendly: boolean;
  dispatcherId: string;
  publishAnticipation: number | string;
  driverStatus: string;
  assignedDriver: string;
  driverAmount: number | string | null;
  reservationStatus: string;
  tripStatus: string | null;
  selectedAddons: DocumentData[];
  autoRate: boolean;
  rateData: Fare | null;
  manualRates: (ManualRateRow & { key?: string })[];
  saleTax: number | string;
  creditCardFee: number | string;
  requestQuote: boolean;
  quoteRequest: boolean;
  quoteSentAt: number | null;
  clientId: string;
  newClient: NewClient;
  passengers: Passenger[];
  merchantId: string;
  paymentStatus: string;
  paymentMethod: string;
  collectAmount: number;
  paymentMethodId: string;
  cardName: string;
  billingZip: string;
  billingAddress: string;
  check: { companyName: string; address: string; routing: string; account: string };
  invoice: { companyName: string; address: string; ein: string; email: string };
  sendConfirmation: boolean;
  sendReceipt: boolean;
  sendDriverNotice: boolean;
  sendQuote: boolean;
  sendSmsConfirmation: boolean;
  sendSmsReceipt: boolean;
  sendSmsDriverNotice: boolean;
  sendSmsQuote: boolean;
}

/** The company's reference data the form reads on entry. */
export interface ReferenceData {
  profiles: DocumentData[];
  clients: DocumentData[];
  vehicleTypes: DocumentData[];
  serviceTypes: DocumentData[];
  addOns: DocumentData[];
  geofences: DocumentData[];
  jobTypes: DocumentData[];
  statuses: DocumentData[];
  merchants: DocumentData[];
  drivers: DocumentData[];
  dispatchers: DocumentData[];
}

export const newClientId = '__new';

let keys = 0;
/** A key unique within the page, for stops, rows and passengers. */
export function localKey(prefix = 'k'): string {
  keys += 1;
  return `${prefix}-${keys}`;
}

export function emptyNewClient(): NewClient {
  return { type: 'individual', name: '', firstName: '', lastName: '', email: '', phone: '', additionalPhone: '' };
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : value === null || value === undefined ? '' : String(value);
}

export function idOf(value: unknown): string {
  if (value !== null && typeof value === 'object') return text((value as DocumentData).id ?? (value as DocumentData).uid);
  return text(value);
}

function defaultOf(list: DocumentData[]): string {
  return idOf(list.find((entry) => entry.default === true) ?? list[0]);
}

/** The "Unassigned" driver status, else the first driver status, else none. */
export function defaultDriverStatus(statuses: DocumentData[]): string {
  const driver = statuses.filter((s) => s.type === 'driver');
  const unassigned = driver.find((s) => text(s.name).trim().toLowerCase() === 'unassigned');
  return idOf(unassigned ?? driver[0]);
}

export function defaultForm(refs: ReferenceData): ReservationForm {
  return {
    readableId: '', companyProfileId: defaultOf(refs.profiles), serviceTypeId: '', vehicleTypeId: '', date: '', time: '',
    pickup: '', dropoff: '', waypoints: [], route: {}, minutesQty: 60,
    flightAirline: '', flightNumber: '', flightIata: '', flightIcao: '', flightPack: null,
    promoCodes: [], geofenceIds: [], passengerQty: null, luggageQty: 0, passengerNote: '', driverNote: '', allNote: '',
    childSeat: false, accessible: false, meetAndGreet: false, petFriendly: false,
    dispatcherId: '', publishAnticipation: 0, driverStatus: defaultDriverStatus(refs.statuses), assignedDriver: '',
    driverAmount: null, reservationStatus: '', tripStatus: null, selectedAddons: [],
    autoRate: true, rateData: null, manualRates: [], saleTax: 0, creditCardFee: 0,
    requestQuote: false, quoteRequest: false, quoteSentAt: null,
    clientId: '', newClient: emptyNewClient(), passengers: [],
    merchantId: defaultOf(refs.merchants), paymentStatus: '', paymentMethod: 'credit-card', collectAmount: 0,
    paymentMethodId: '', cardName: '', billingZip: '', billingAddress: '',
    check: { companyName: '', address: '', routing: '', account: '' },
    invoice: { companyName: '', address: '', ein: '', email: '' },
    sendConfirmation: true, sendReceipt: true, sendDriverNotice: true,
    sendQuote: false, sendSmsConfirmation: false, sendSmsReceipt: false, sendSmsDriverNotice: false, sendSmsQuote: false,
  };
}

// ---------------------------------------------------------------- sections

export interface SectionInfo {
  number: number;
  key: string;
  label: string;
  small: string;
  title: string;
  description: string;
  activity?: boolean;
}

export const sections: SectionInfo[] = [
  { number: 1, key: 'route', label: 'Date & location', small: 'Route', title: 'Date, time, location and service',
    description: 'Set the operating profile, route, vehicle, flight information, promo codes, and geofences.' },
  { number: 2, key: 'general', label: 'General', small: 'Capacity & notes', title: 'General reservation information',
    description: 'Passenger and luggage capacity, notes, and trip extras.' },
  { number: 3, key: 'dispatch', label: 'Dispatchment info', small: 'Assignment', title: 'Dispatchment information',
    description: 'Dispatcher, publication timing, statuses, driver assignment, and driver compensation.' },
  { number: 4, key: 'addons', label: 'Addons', small: 'Optional services', title: 'Add-ons',
    description: 'Choose quantities for all add-ons available to the selected vehicle.' },
  { number: 5, key: 'rates', label: 'Rates and taxes', small: 'Pricing', title: 'Rates, taxes, and fees',
    description: 'Calculate the live company rate or compose every manual charge.' },
  { number: 6, key: 'people', label: 'Passenger', small: 'Client & riders', title: 'Client and passengers',
    description: 'Choose or create the client, then attach registered and guest passengers.' },
  { number: 7, key: 'payment', label: 'Payment method', small: 'Collection', title: 'Payment information',
    description: 'Choose the merchant, payment method, and collection amount.' },
  { number: 8, key: 'emails', label: 'Emails', small: 'Delivery history', title: 'Emails', activity: true,
    description: 'Preview update notifications and review the reservation email delivery history.' },
  { number: 9, key: 'job-logs', label: 'Job logs', small: 'Trip activity', title: 'Job logs', activity: true,
    description: 'Review driver trip status events, timestamps, and reported locations.' },
];

export function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

// ---------------------------------------------------------------- derived values

const emailPattern = /^\S+@\S+\.\S+$/;

export function isEmail(value: unknown): boolean {
  return typeof value === 'string' && emailPattern.test(value.trim());
}

export function byId(list: DocumentData[], id: unknown): DocumentData | null {
  const wanted = idOf(id);
  if (!wanted) return null;
  return list.find((entry) => idOf(entry) === wanted) ?? null;
}

/** The profile's zone; editing the record's own profile falls back to the zone stored with the record. */
export function profileZone(profile: DocumentData | null, loaded: DocumentData | null): string {
  const own = text(profile?.timeZone).trim();
  if (own || !profile || !loaded) return own;
  const stored = loaded.companyProfile as DocumentData | undefined;
  if (idOf(stored) === idOf(profile) || text(loaded.companyProfileId) === idOf(profile)) return text(stored?.timeZone).trim();
  return '';
}

export function zoneIsValid(zone: string): boolean {
  return isValidZone(zone);
}

/** The service type merged over its job type document. */
export function mergedJobType(serviceType: DocumentData | null, jobTypes: DocumentData[]): DocumentData | null {
  if (!serviceType) return null;
  const reference = serviceType.jobType;
  const jobType = byId(jobTypes, reference) ?? (reference !== null && typeof reference === 'object' ? (reference as DocumentData) : null);
  const merged: DocumentData = { ...(jobType ?? {}), ...serviceType };
  merged.id = idOf(serviceType);
  merged.jobType = idOf(jobType) || idOf(reference) || null;
  merged.type = serviceType.type ?? jobType?.type ?? null;
  merged.name = serviceType.name ?? jobType?.name;
  return merged;
}

export function isHourly(jobType: DocumentData | null, serviceType: DocumentData | null): boolean {
  return text(jobType?.type ?? serviceType?.type).toLowerCase() === 'hourly';
}

export const airportJobTypeIds = ['kdX0cDgqGrijDqZvHXQ2', 'WKvPZgD64U1JISyKjTi6'];

export function isAirportService(serviceType: DocumentData | null, jobType: DocumentData | null): boolean {
  if (!serviceType) return false;
  const ids = [idOf(serviceType), text(jobType?.jobType), idOf(serviceType.jobType)];
  if (ids.some((id) => airportJobTypeIds.includes(id))) return true;
  const name = text(jobType?.name || jobType?.type || serviceType.name || serviceType.type).toLowerCase();
  return name.includes('airport');
}

export function vehicleChoices(serviceType: DocumentData | null, vehicleTypes: DocumentData[]): DocumentData[] {
  const listed = Array.isArray(serviceType?.vehicleType) ? (serviceType.vehicleType as unknown[]).map(idOf).filter(Boolean) : [];
  return listed.length === 0 ? vehicleTypes : vehicleTypes.filter((v) => listed.includes(idOf(v)));
}

export function formCurrency(merchant: DocumentData | null, profile: DocumentData | null, loaded: DocumentData | null): string {
  const supported = Array.isArray(merchant?.supportedCurrencies) ? merchant.supportedCurrencies[0] : undefined;
  const commerce = (value: DocumentData | null) => (value?.commerce as DocumentData | undefined)?.currency;
  const found = [merchant?.currency, supported, commerce(profile), commerce(loaded)].find((v) => typeof v === 'string' && v.trim() !== '');
  return found ? String(found).toUpperCase() : 'USD';
}

/** The least hourly duration in minutes: the service's minimum hours rounded up to a quarter hour. */
export function hourlyMinimum(serviceType: DocumentData | null): number {
  const hours = Number(serviceType?.hourlyMinHours ?? serviceType?.hourlyMinimumHours ?? 1);
  if (!Number.isFinite(hours) || hours <= 0) return 60;
  return Math.ceil((hours * 60) / 15 - 1e-9) * 15;
}

export function durationLabel(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return [h ? `${h}h` : '', m ? `${m}m` : ''].filter(Boolean).join(' ') || '0m';
}

export function hourlyOptions(serviceType: DocumentData | null): { value: number; label: string }[] {
  const minimum = hourlyMinimum(serviceType);
  return Array.from({ length: 24 }, (_, index) => {
    const value = minimum + index * 30;
    return { value, label: durationLabel(value) };
  });
}

/** A stored duration: hours when at most 12, else minutes; never under the minimum. */
export function readMinutesQty(record: DocumentData, serviceType: DocumentData | null): number {
  const minimum = hourlyMinimum(serviceType);
  const raw = record.minutesQty ?? record.time;
  if (raw === null || raw === undefined || raw === '' || (typeof raw === 'string' && raw.includes(':'))) return minimum;
  const value = Number(raw);
  if (!Number.isFinite(value)) return minimum;
  return Math.max(minimum, value <= 12 ? value * 60 : value);
}

export function quoteState(form: ReservationForm): boolean {
  return Boolean(form.requestQuote || form.quoteRequest || form.rateData?.requestQuote || form.rateData?.quoteRequest);
}

export function clientEmail(form: ReservationForm, client: DocumentData | null, loaded: DocumentData | null): string {
  if (form.clientId === newClientId) return form.newClient.email.trim();
  if (client) return text(client.email).trim();
  return text((loaded?.client as DocumentData | undefined)?.email).trim();
}

export function clientLabel(client: DocumentData): string {
  const display = text(client.displayName || client.name || client.companyName).trim();
  const last = text(client.lastname ?? client.lastName).trim();
  if (last && !display.toLowerCase().includes(last.toLowerCase())) return `${display} ${last}`.trim();
  return display || idOf(client);
}

export function clientSubtitle(client: DocumentData): string {
  const parts = [client.email, client.phone, client.additionalPhone].map(text).filter((part) => part.trim() !== '');
  return parts.length ? parts.join(' · ') : 'No contact information';
}
