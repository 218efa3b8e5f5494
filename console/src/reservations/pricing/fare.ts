/**
 * Calculated fares as the console keeps them: the normaliser every fare goes
 * through (from the rating endpoint or a stored record), and the reader that
 * finds the stored fare of a reservation being edited.
 */
import type { DocumentData } from '@/platform/types';

export type Fare = DocumentData & {
  price: number;
  roundedPrice: number;
  rates: DocumentData;
  rateSpread: DocumentData[];
  stops: unknown[];
  validOverrides: DocumentData[];
  validPromoCodes: DocumentData[];
  taxes: DocumentData[];
  addons: DocumentData[];
  extras: Record<ExtraField, boolean>;
  activeFlatRate: DocumentData | null;
  miniumRate: number;
  subtotals: DocumentData & { onBaseTaxList: DocumentData[] };
  calculationSignature?: string;
};

export const extraFields = ['childSeat', 'accessible', 'meetAndGreet', 'petFriendly'] as const;
export type ExtraField = (typeof extraFields)[number];

export function isRecord(value: unknown): value is DocumentData {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function listOr(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function numberOr(value: unknown, fallback: number): number {
  if (value === null || value === undefined || value === '') return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

/** The rate sheet with every part a reader needs. */
export function normalizeRates(value: unknown): DocumentData {
  const rates = isRecord(value) ? value : {};
  const storedExtras = isRecord(rates.extras) ? rates.extras : {};
  const extras: DocumentData = {};
  for (const field of extraFields) {
    extras[field] = { enabled: false, price: 0, ...(isRecord(storedExtras[field]) ? storedExtras[field] : {}) };
  }
  return {
    ...rates,
    miniumRate: numberOr(rates.miniumRate ?? rates.minimumRate, 0),
    base: isRecord(rates.base) ? rates.base : { price: 0, includedMiles: 0 },
    distance: listOr(rates.distance),
    hourly: listOr(rates.hourly),
    flat: listOr(rates.flat),
    addons: listOr(rates.addons),
    hourlyEnabled: Boolean(rates.hourlyEnabled),
    stop: numberOr(rates.stop, 0),
    waitingTime: numberOr(rates.waitingTime, 0),
    extras,
  };
}

const zeroSubtotals = [
  'stops', 'waitingTimeMinutesTotal', 'waitingTimePriceTotal', 'afterAppliedOnBaseNoTaxable', 'afterAddonsNoTaxable',
  'fixedTaxes', 'afterFixedTaxesNoTaxable', 'saleTax', 'afterSaleTaxUnit', 'afterSaleTaxNoTaxable',
  'creditCardFeeUnitNoTaxable', 'creditCardFeeUnitTaxable', 'lastNoTaxable', 'priceTotalNoTaxes', 'blackCarFundAmount',
] as const;
const priceSubtotals = [
  'afterRideDetails', 'afterOverrides', 'afterDiscount', 'afterAppliedOnBaseTaxable', 'afterAddonsTaxable',
  'afterFixedTaxesTaxable', 'afterSaleTaxTaxable', 'lastTaxable',
] as const;

export interface NormalizeOptions {
  calculationSignature?: string;
  /** The chosen vehicle's rate sheet, used when the fare carries none. */
  vehicleRates?: unknown;
}

/** A usable fare, or null when the value is not one (not an object). */
export function normalizeFare(value: unknown, options: NormalizeOptions = {}): Fare | null {
  if (!isRecord(value)) return null;
  const source = isRecord(value.fare) ? value.fare : value;
  const first = [source.price, source.roundedPrice, source.fare].find((v) => v !== null && v !== undefined);
  const price = numberOr(first, 0);
  const storedExtras = isRecord(source.extras) ? source.extras : {};
  const extras = Object.fromEntries(extraFields.map((field) => [field, Boolean(storedExtras[field])])) as Record<ExtraField, boolean>;
  const subtotals: DocumentData = { appliedOnBase: false };
  for (const key of zeroSubtotals) subtotals[key] = 0;
  for (const key of priceSubtotals) subtotals[key] = price;
  Object.assign(subtotals, isRecord(source.subtotals) ? source.subtotals : {});
  subtotals.onBaseTaxList = listOr(subtotals.onBaseTaxList);
  const fare: Fare = {
    ...source,
    price,
    roundedPrice: numberOr(source.roundedPrice, price),
    rates: normalizeRates(isRecord(source.rates) ? source.rates : options.vehicleRates),
    rateSpread: listOr(source.rateSpread) as DocumentData[],
    stops: listOr(source.stops),
    validOverrides: listOr(source.validOverrides) as DocumentData[],
    validPromoCodes: listOr(source.validPromoCodes) as DocumentData[],
    taxes: listOr(source.taxes) as DocumentData[],
    addons: listOr(source.addons) as DocumentData[],
    extras,
    activeFlatRate: isRecord(source.activeFlatRate) ? source.activeFlatRate : null,
    miniumRate: numberOr(source.miniumRate ?? source.minimumRate, 0),
    subtotals: subtotals as Fare['subtotals'],
  };
  if (options.calculationSignature !== undefined) fare.calculationSignature = options.calculationSignature;
  return fare;
}

function entries(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  return value === null || value === undefined ? [] : [value];
}

function pricedAboveZero(entry: unknown): boolean {
  const fare = normalizeFare(entry);
  return fare !== null && fare.price > 0;
}

/**
 * The fare stored on a reservation being edited: none for a manual price;
 * otherwise the first entry with a price of either stored list, else the lists
 * themselves, normalised with the stored vehicle's sheet (else the chosen one's).
 */
export function readStoredFare(record: DocumentData, chosenVehicleRates?: unknown): Fare | null {
  if (record.autoRate === false) return null;
  const candidate =
    entries(record.ratesPack).find(pricedAboveZero) ??
    entries(record.rateData).find(pricedAboveZero) ??
    record.ratesPack ??
    record.rateData;
  const vehicle = record.vehicleType;
  const storedRates = isRecord(vehicle) && isRecord(vehicle.rates) ? vehicle.rates : undefined;
  const fare = normalizeFare(candidate, { vehicleRates: storedRates ?? chosenVehicleRates });
  if (fare && isRecord(candidate) && typeof candidate.calculationSignature === 'string')
    fare.calculationSignature = candidate.calculationSignature;
  return fare;
}
