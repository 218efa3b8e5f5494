/** The form's rules, section by section, with their messages. */
import type { DocumentData } from '@/platform/types';
import { isEmail, newClientId, plural, type ReservationForm } from './form-model';
import { dayFromWall, dayMessages, isValidZone, parseDate, parseTime } from './pickup-day';

export interface ValidationContext {
  form: ReservationForm;
  mode: 'create' | 'edit';
  zone: string;
  /** The stored `day` (edit), so an untouched pickup keeps its instant. */
  storedDay?: unknown;
  serviceType: DocumentData | null;
  jobType: DocumentData | null;
  vehicle: DocumentData | null;
  airport: boolean;
  profile: DocumentData | null;
  /** The new-client e-mail check's blocking message, or null. */
  clientBlock: string | null;
  clientEmail: string;
  sendingQuote: boolean;
  collecting: boolean;
}

export const formMessages = {
  pickup: 'Pickup is required.',
  dropoff: 'Drop-off is required.',
  jobType: 'Job type is required.',
  vehicle: 'Vehicle type is required.',
  airline: 'Flight airline is required.',
  flightNumber: 'Flight number is required.',
  noMatch: 'The flight could not be matched.',
  company: 'Company is required.',
  zone: 'The company profile needs a valid timezone.',
  passengerQty: 'Passenger quantity is required.',
  luggageQty: 'Luggage quantity is required.',
  range: (low: number, capacity: unknown) => `Number must be between ${low} and ${capacity ?? 'the vehicle capacity'}.`,
  reservationStatus: 'Reservation status is required.',
  manualRows: 'Add at least one manual rate row.',
  rowReference: (n: number) => `Manual rate ${n} requires a reference.`,
  rowUnits: (n: number) => `Manual rate ${n} requires units greater than zero.`,
  rowPrice: (n: number) => `Manual rate ${n} requires a numeric unit price.`,
  clientName: 'Complete the new client name.',
  clientEmailRequired: 'Client email is required.',
  clientEmailInvalid: 'Enter a valid client email.',
  clientPhone: 'Client phone is required.',
  clientBlocked: 'The client email cannot be used.',
  passengers: 'Add at least one passenger.',
  passengerEmails: 'Review the passenger email addresses.',
  quoteEmail: 'Select a client with a valid email before sending the quote.',
  paymentMethod: 'Payment method is required.',
  merchant: 'Merchant account is required for credit-card payment.',
  amount: 'Enter an amount to collect.',
  card: 'Choose a saved card or enter a new card.',
  companyName: 'Company name is required.',
  address: 'Address is required.',
  routing: 'Routing number is required.',
  account: 'Account number is required.',
  ein: 'EIN is required.',
  billingEmail: 'A valid billing email is required.',
  review: 'Review this section.',
} as const;

const blank = (value: unknown) => typeof value !== 'string' || value.trim() === '';

function numeric(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && Number.isFinite(Number(value));
}

function capacityOf(vehicle: DocumentData | null, field: string): number | null {
  if (!vehicle || !(field in vehicle) || !numeric(vehicle[field])) return null;
  return Number(vehicle[field]);
}

export function routeIssues(ctx: ValidationContext, withFlight = true): string[] {
  const { form } = ctx;
  const issues: string[] = [];
  if (!parseDate(form.date) || !parseTime(form.time)) issues.push(dayMessages.invalid);
  else if (isValidZone(ctx.zone)) {
    const result = dayFromWall(form.date, form.time, ctx.zone, ctx.storedDay);
    if (!result.ok) issues.push(result.message);
  }
  if (blank(form.pickup)) issues.push(formMessages.pickup);
  if (blank(form.dropoff)) issues.push(formMessages.dropoff);
  if (!ctx.serviceType || !ctx.jobType?.jobType) issues.push(formMessages.jobType);
  if (!form.vehicleTypeId || !ctx.vehicle) issues.push(formMessages.vehicle);
  if (withFlight && ctx.airport) {
    if (blank(form.flightAirline) || (blank(form.flightIata) && blank(form.flightIcao))) issues.push(formMessages.airline);
    if (blank(form.flightNumber)) issues.push(formMessages.flightNumber);
    else if (form.flightPack?.noMatch === true) issues.push(formMessages.noMatch);
  }
  return issues;
}

function generalIssues(ctx: ValidationContext): string[] {
  const { form } = ctx;
  const issues: string[] = [];
  if (!ctx.profile) issues.push(formMessages.company);
  else if (!isValidZone(ctx.zone)) issues.push(formMessages.zone);
  if (!numeric(form.passengerQty)) issues.push(formMessages.passengerQty);
  else {
    const capacity = capacityOf(ctx.vehicle, 'passengers');
    const count = Number(form.passengerQty);
    if (count < 1 || (capacity !== null && count > capacity)) issues.push(formMessages.range(1, capacity));
  }
  if (!numeric(form.luggageQty)) issues.push(formMessages.luggageQty);
  else {
    const capacity = capacityOf(ctx.vehicle, 'luggage');
    const count = Number(form.luggageQty);
    if (count < 0 || (capacity !== null && count > capacity)) issues.push(formMessages.range(0, capacity));
  }
  return issues;
}

export function manualRowIssues(form: ReservationForm): string[] {
  if (form.autoRate) return [];
  if (form.manualRates.length === 0) return [formMessages.manualRows];
  const issues: string[] = [];
  form.manualRates.forEach((row, index) => {
    const n = index + 1;
    if (blank(row.reference)) issues.push(formMessages.rowReference(n));
    if (!numeric(row.units) || Number(row.units) <= 0) issues.push(formMessages.rowUnits(n));
    if (!numeric(row.unitPrice)) issues.push(formMessages.rowPrice(n));
  });
  return issues;
}

function peopleIssues(ctx: ValidationContext): string[] {
  const { form } = ctx;
  const issues: string[] = [];
  if (form.clientId === newClientId) {
    const client = form.newClient;
    const named = client.type === 'corporate' ? !blank(client.name) : !blank(client.firstName) && !blank(client.lastName);
    if (!named) issues.push(formMessages.clientName);
    if (blank(client.email)) issues.push(formMessages.clientEmailRequired);
    else if (!isEmail(client.email)) issues.push(formMessages.clientEmailInvalid);
    if (blank(client.phone)) issues.push(formMessages.clientPhone);
    if (!blank(client.email) && isEmail(client.email) && ctx.clientBlock !== null) issues.push(ctx.clientBlock || formMessages.clientBlocked);
  }
  if (form.passengers.length === 0) issues.push(formMessages.passengers);
  else if (form.passengers.some((p) => !blank(p.email) && !isEmail(p.email))) issues.push(formMessages.passengerEmails);
  if (ctx.sendingQuote && !isEmail(ctx.clientEmail)) issues.push(formMessages.quoteEmail);
  return issues;
}

function isCard(method: string): boolean {
  return method === 'credit-card' || method === 'credit card';
}

function paymentIssues(ctx: ValidationContext): string[] {
  const { form } = ctx;
  if (ctx.mode !== 'create' || ctx.sendingQuote) return [];
  const issues: string[] = [];
  if (blank(form.paymentMethod)) issues.push(formMessages.paymentMethod);
  if (isCard(form.paymentMethod) && blank(form.merchantId)) issues.push(formMessages.merchant);
  if (ctx.collecting && !(Number(form.collectAmount) > 0)) issues.push(formMessages.amount);
  if (ctx.collecting && isCard(form.paymentMethod) && blank(form.paymentMethodId)) issues.push(formMessages.card);
  if (form.paymentMethod === 'check') {
    if (blank(form.check.companyName)) issues.push(formMessages.companyName);
    if (blank(form.check.address)) issues.push(formMessages.address);
    if (blank(form.check.routing)) issues.push(formMessages.routing);
    if (blank(form.check.account)) issues.push(formMessages.account);
  }
  if (form.paymentMethod === 'invoice') {
    if (blank(form.invoice.companyName)) issues.push(formMessages.companyName);
    if (blank(form.invoice.address)) issues.push(formMessages.address);
    if (blank(form.invoice.ein)) issues.push(formMessages.ein);
    if (!isEmail(form.invoice.email)) issues.push(formMessages.billingEmail);
  }
  return issues;
}

/** Issues of a section (1–7); the activity tabs have none. */
export function sectionIssues(section: number, ctx: ValidationContext): string[] {
  switch (section) {
    case 1: return routeIssues(ctx);
    case 2: return generalIssues(ctx);
    case 3: return blank(ctx.form.reservationStatus) ? [formMessages.reservationStatus] : [];
    case 5: return manualRowIssues(ctx.form);
    case 6: return peopleIssues(ctx);
    case 7: return paymentIssues(ctx);
    default: return [];
  }
}

export interface SaveIssues {
  total: number;
  section: number;
  message: string;
}

/** Every form section checked; null when there is nothing to correct. */
export function saveIssues(ctx: ValidationContext): SaveIssues | null {
  let total = 0;
  let first: { section: number; message: string } | null = null;
  for (let section = 1; section <= 7; section += 1) {
    const issues = sectionIssues(section, ctx);
    total += issues.length;
    if (!first && issues.length > 0) first = { section, message: issues[0] };
  }
  if (!first) return null;
  return { total, section: first.section, message: `${plural(total, 'issue')} must be corrected. ${first.message}` };
}
