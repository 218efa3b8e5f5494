/** Quote mode: which vehicles need a quote, the generated request rows, and when a quote can be sent. */
import type { DocumentData } from '@/platform/types';
import { isRecord } from './fare';
import type { ManualRateRow } from './manual';

export function vehicleRequiresQuote(vehicle: unknown): boolean {
  const rates = isRecord(vehicle) && isRecord(vehicle.rates) ? vehicle.rates : {};
  return rates.requestQuoteEnabled === true || rates.requestQuoteMode === true;
}

export const extraLabels = {
  childSeat: 'Child seat',
  accessible: 'Accessible',
  meetAndGreet: 'Meet & greet',
  petFriendly: 'Pet friendly',
} as const;

export interface QuoteInputs {
  jobTypeName: string;
  vehicleName: string;
  /** Route distance in metres. */
  distanceMeters: number | null;
  /** "km" or "mi", from the profile. */
  distanceUnit: string;
  hourly: boolean;
  durationMinutes: number | null;
  stops: { address: string; waitingTime?: unknown }[];
  addOns: { id?: string; name: string; qty: unknown }[];
  extras: Partial<Record<keyof typeof extraLabels, boolean>>;
}

function quantity(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function distanceInUnit(metres: number, unit: string): number {
  return unit === 'km' ? metres / 1000 : metres / 1609.344;
}

export function stopLabel(stop: { address: string; waitingTime?: unknown }): string {
  const wait = quantity(stop.waitingTime);
  return wait > 0 ? `${stop.address} (${wait} min wait)` : stop.address;
}

function requested(reference: string, units: number, key: string): ManualRateRow {
  return { reference, units, unitPrice: '', taxable: false, requested: true, requestedKey: key };
}

/** The rows a quote asks to be priced, in order. */
export function quoteRows(inputs: QuoteInputs): ManualRateRow[] {
  const rows = [requested(`${inputs.jobTypeName} - ${inputs.vehicleName}`, 1, 'ride')];
  const metres = inputs.distanceMeters ?? 0;
  if (metres > 0) {
    const unit = inputs.distanceUnit === 'km' ? 'kilometers' : 'miles';
    rows.push(requested(`Requested ${unit}`, Number(distanceInUnit(metres, inputs.distanceUnit).toFixed(2)), 'distance'));
  }
  if (inputs.hourly && inputs.durationMinutes) rows.push(requested('Requested hourly duration', inputs.durationMinutes / 60, 'hourly-duration'));
  inputs.stops
    .filter((stop) => stop.address.trim() !== '')
    .forEach((stop, index) => rows.push(requested(stopLabel(stop), 1, `stop-${index}`)));
  for (const addOn of inputs.addOns) {
    const qty = quantity(addOn.qty);
    if (qty > 0) rows.push(requested(addOn.name, qty, `addon-${addOn.id || addOn.name}`));
  }
  for (const [field, label] of Object.entries(extraLabels)) {
    if (inputs.extras[field as keyof typeof extraLabels]) rows.push(requested(label, 1, `extra-${field}`));
  }
  return rows;
}

/**
 * Generated rows replace the previous requested ones; each keeps the unit price
 * and taxable flag of the previous requested row with its key (else its
 * reference). Rows added by hand follow unchanged.
 */
export function regenerateQuoteRows(previous: ManualRateRow[], generated: ManualRateRow[]): ManualRateRow[] {
  const old = previous.filter((row) => row.requested);
  const merged = generated.map((row) => {
    const match = old.find((o) => o.requestedKey === row.requestedKey) ?? old.find((o) => o.reference === row.reference);
    return match ? { ...row, unitPrice: match.unitPrice, taxable: match.taxable } : row;
  });
  return [...merged, ...previous.filter((row) => !row.requested)];
}

export const quoteMessages = {
  clientEmail: 'Select a client with a valid email before sending the quote.',
  automatic: 'Complete the calculated rate before sending the quote.',
  manual: 'Fill every generated unit price before sending the quote.',
  notice: 'This vehicle requires a quote. Complete the generated manual rate rows, then select a client with an email before sending.',
} as const;

const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

function numeric(value: unknown): boolean {
  return value !== null && value !== undefined && value !== '' && Number.isFinite(Number(value));
}

/** The blocking message, or null when the quote can be sent. */
export function quoteBlocker(input: {
  clientEmail: unknown;
  autoRate: boolean;
  fareTotal: number | null;
  rows: ManualRateRow[];
}): string | null {
  if (typeof input.clientEmail !== 'string' || !emailPattern.test(input.clientEmail.trim())) return quoteMessages.clientEmail;
  if (input.autoRate) return input.fareTotal !== null && input.fareTotal > 0 ? null : quoteMessages.automatic;
  const filled =
    input.rows.length > 0 &&
    input.rows.every((row) => row.reference.trim() !== '' && quantity(row.units) > 0 && numeric(row.unitPrice));
  return filled ? null : quoteMessages.manual;
}

export const quoteRequestedFallbackId = 'quoteRequested';
export const quotedFallbackId = 'Eni0aM7IqPYqG7ZYCPBn';

function statusNamed(statuses: DocumentData[], name: string): string | null {
  const found = statuses.find(
    (s) => s.type === 'reservation' && typeof s.name === 'string' && s.name.toLowerCase() === name.toLowerCase(),
  );
  return found && typeof found.id === 'string' ? found.id : null;
}

export function quoteRequestedStatus(statuses: DocumentData[]): string {
  return statusNamed(statuses, 'Quote Requested') ?? quoteRequestedFallbackId;
}

export function quotedStatus(statuses: DocumentData[]): string {
  return statusNamed(statuses, 'Quoted') ?? quotedFallbackId;
}

function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? '' : 's'}`;
}

export interface QuoteDetailInputs extends QuoteInputs {
  serviceTypeName?: string | null;
  pickup?: string | null;
  dropoff?: string | null;
  passengers?: unknown;
  luggage?: unknown;
}

/** The request details the quote panel lists; empty values are left out. */
export function quoteDetails(inputs: QuoteDetailInputs): { label: string; value: string }[] {
  const details: { label: string; value: string }[] = [];
  const add = (label: string, value: string | null | undefined) => {
    if (value && value.trim() !== '') details.push({ label, value });
  };
  add('Service type', inputs.serviceTypeName);
  add('Vehicle', inputs.vehicleName);
  add('Pickup', inputs.pickup);
  add('Drop-off', inputs.dropoff);
  if (inputs.passengers !== null && inputs.passengers !== undefined && inputs.passengers !== '')
    add('Passengers', `${plural(quantity(inputs.passengers), 'passenger')}, ${plural(quantity(inputs.luggage), 'bag')}`);
  const metres = inputs.distanceMeters ?? 0;
  if (metres > 0) add(inputs.distanceUnit === 'km' ? 'Kilometers' : 'Miles', distanceInUnit(metres, inputs.distanceUnit).toFixed(2));
  if (inputs.hourly && inputs.durationMinutes) add('Hourly duration', `${inputs.durationMinutes / 60} h`);
  add('Stops', inputs.stops.map((stop, i) => (stop.address.trim() ? stopLabel(stop) : `Stop ${i + 1}`)).join(' | '));
  add('Add-ons', inputs.addOns.filter((a) => quantity(a.qty) > 0).map((a) => `${a.name} x ${quantity(a.qty)}`).join(', '));
  add('Extras', Object.entries(extraLabels).filter(([field]) => inputs.extras[field as keyof typeof extraLabels]).map(([, label]) => label).join(', '));
  return details;
}

/** The issue line of the rates section. */
export function pricingIssueText(issues: string[]): string {
  if (issues.length === 0) return '';
  return issues.length > 1 ? `${issues[0]} · ${issues.length} pricing issues total` : issues[0];
}
