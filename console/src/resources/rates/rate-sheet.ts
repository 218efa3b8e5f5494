/**
 * A vehicle type's rate sheet without storage: defaults, normalisation, add-on synchronisation,
 * validation and completion, the values prepared for saving, the distance-unit conversion and the
 * band texts. The fare itself is calculated by the company API from the stored sheet.
 */

export type DistanceUnit = 'mi' | 'km';
export type StepKey = 'distance' | 'hourly' | 'flat' | 'addons' | 'extras';
export const stepKeys: StepKey[] = ['distance', 'hourly', 'flat', 'addons', 'extras'];
export const stepLabels: Record<StepKey, string> = { distance: 'Distance', hourly: 'Hourly', flat: 'Flat rate', addons: 'Add ons', extras: 'Extras' };

export interface DistanceBand { rate: unknown; till: unknown; remaining: boolean }
export interface HourlyBand { upto: number; minutes: number; price: unknown }
export interface FlatRate { code: unknown; name: unknown; pu: unknown; do: unknown; price: unknown }
export interface AddonRate extends Record<string, unknown> { id: string; enabled: boolean; price: unknown }
export interface ExtraRate extends Record<string, unknown> { enabled: unknown; price: unknown }
export type ExtraKey = 'childSeat' | 'accessible' | 'meetAndGreet' | 'petFriendly';

export interface RateSheet extends Record<string, unknown> {
  requestQuoteEnabled: boolean;
  requestQuoteMode: boolean;
  distanceUnit: DistanceUnit;
  miniumRate: unknown;
  base: { price: unknown; includedMiles: unknown } & Record<string, unknown>;
  distance: DistanceBand[];
  hourly: HourlyBand[];
  hourlyEnabled: boolean;
  flat: FlatRate[];
  addons: AddonRate[];
  time: unknown;
  traffic: unknown;
  waitingTime: unknown;
  stop: unknown;
  extras: Record<ExtraKey, ExtraRate>;
}

export const extraDefinitions: { key: ExtraKey; label: string; icon: string; description: string }[] = [
  { key: 'childSeat', label: 'Child seat', icon: 'child_friendly', description: 'Child passenger seating' },
  { key: 'accessible', label: 'Accessible', icon: 'accessible', description: 'Accessibility accommodation' },
  { key: 'meetAndGreet', label: 'Meet and greet', icon: 'face', description: 'Driver greeting service' },
  { key: 'petFriendly', label: 'Pet friendly', icon: 'pets', description: 'Pet travel accommodation' },
];

/** Blank: null, absent, the empty text or not-a-number. */
export function isBlank(value: unknown): boolean {
  return value === null || value === undefined || value === '' || (typeof value === 'number' && Number.isNaN(value));
}

const isObject = (value: unknown): value is Record<string, unknown> => !!value && typeof value === 'object' && !Array.isArray(value);

/** A copy of lists and plain maps (reactive proxies included); other objects are carried over. */
export function copyValue<T>(value: T): T {
  if (Array.isArray(value)) return value.map((item) => copyValue(item)) as T;
  if (value !== null && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, copyValue(inner)])) as T;
  }
  return value;
}
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const numeric = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function defaultHourly(): HourlyBand[] {
  return Array.from({ length: 12 }, (_, i) => ({ upto: i + 1, minutes: 60 * (i + 1), price: null }));
}

function defaultExtras(): Record<ExtraKey, ExtraRate> {
  return Object.fromEntries(extraDefinitions.map((e) => [e.key, { enabled: false, price: null }])) as Record<ExtraKey, ExtraRate>;
}

export function createDefaultRates(): RateSheet {
  return {
    requestQuoteEnabled: false,
    requestQuoteMode: false,
    distanceUnit: 'mi',
    miniumRate: null,
    base: { price: null, includedMiles: null },
    distance: [],
    hourly: defaultHourly(),
    hourlyEnabled: false,
    flat: [],
    addons: [],
    time: null,
    traffic: null,
    waitingTime: null,
    stop: null,
    extras: defaultExtras(),
  };
}

function addonOf(value: unknown): AddonRate {
  const entry = isObject(value) ? value : {};
  return { ...entry, id: entry.id === undefined || entry.id === null ? '' : String(entry.id), enabled: entry.enabled === true, price: isBlank(entry.price) ? null : entry.price };
}

/** A stored value as a sheet: defaults overlaid with every stored field, then each part in its form. */
export function normalizeRates(stored: unknown): RateSheet {
  const source = isObject(stored) ? stored : {};
  const sheet = { ...createDefaultRates(), ...copyValue(source) } as RateSheet;
  const quote = source.requestQuoteEnabled === true || source.requestQuoteMode === true;
  sheet.requestQuoteEnabled = quote;
  sheet.requestQuoteMode = quote;
  sheet.distanceUnit = source.distanceUnit === 'km' ? 'km' : 'mi';
  sheet.base = { price: null, includedMiles: null, ...(isObject(source.base) ? copyValue(source.base) : {}) };
  sheet.distance = list(source.distance).map((band) => {
    const b = isObject(band) ? band : {};
    return { rate: b.rate ?? null, till: b.till ?? null, remaining: b.remaining === true };
  });
  const hourly = list(source.hourly);
  sheet.hourly = hourly.length === 0 ? defaultHourly() : hourly.map((band, i) => {
    const b = isObject(band) ? band : {};
    return { upto: numeric(b.upto) ?? i + 1, minutes: numeric(b.minutes) ?? 60 * (i + 1), price: b.price ?? null };
  });
  sheet.hourlyEnabled = source.hourlyEnabled === true;
  sheet.flat = list(source.flat).map((row) => {
    const r = isObject(row) ? row : {};
    return { code: r.code ?? null, name: r.name ?? null, pu: r.pu ?? null, do: r.do ?? null, price: r.price ?? null };
  });
  sheet.addons = list(source.addons).map(addonOf);
  const storedExtras = isObject(source.extras) ? source.extras : {};
  sheet.extras = { ...copyValue(storedExtras), ...defaultExtras() } as Record<ExtraKey, ExtraRate>;
  for (const { key } of extraDefinitions) {
    sheet.extras[key] = { enabled: false, price: null, ...(isObject(storedExtras[key]) ? copyValue(storedExtras[key]) : {}) };
  }
  return sheet;
}

/** The sheet's add-ons, then every company add-on not yet among them (disabled, without price). */
export function mergeAddonRates(sheetAddons: readonly unknown[], companyAddons: readonly Record<string, unknown>[]): AddonRate[] {
  const merged = sheetAddons.map(addonOf);
  const known = new Set(merged.map((entry) => entry.id));
  for (const addon of companyAddons) {
    const id = String(addon.id ?? '');
    if (known.has(id)) continue;
    known.add(id);
    merged.push(addonOf({ ...addon, enabled: false, price: null }));
  }
  return merged;
}

/** Only the last band is `remaining` (in place). */
export function markLastDistanceRowRemaining(bands: DistanceBand[]): void {
  bands.forEach((band, i) => {
    band.remaining = i === bands.length - 1;
  });
}

// ---------------------------------------------------------------- validation

type FlatField = keyof FlatRate;
const flatFields: FlatField[] = ['code', 'name', 'pu', 'do', 'price'];

export interface RateValidation {
  total: number;
  invalid: number;
  blocking: number;
  steps: Record<StepKey, number>;
  blockingSteps: Record<StepKey, number>;
  base: { miniumRate: boolean; price: boolean; includedMiles: boolean };
  bands: { rate: boolean; till: boolean }[];
  missingRemaining: boolean;
  hourlyMissing: boolean;
  flat: Record<FlatField, boolean>[];
  addons: Record<string, boolean>;
  extras: { waitingTime: boolean; stop: boolean };
  extraPrices: Record<ExtraKey, boolean>;
}

const zeroSteps = (): Record<StepKey, number> => ({ distance: 0, hourly: 0, flat: 0, addons: 0, extras: 0 });

function emptyValidation(): RateValidation {
  return {
    total: 0,
    invalid: 0,
    blocking: 0,
    steps: zeroSteps(),
    blockingSteps: zeroSteps(),
    base: { miniumRate: false, price: false, includedMiles: false },
    bands: [],
    missingRemaining: false,
    hourlyMissing: false,
    flat: [],
    addons: {},
    extras: { waitingTime: false, stop: false },
    extraPrices: { childSeat: false, accessible: false, meetAndGreet: false, petFriendly: false },
  };
}

/** Counts every check of the sheet; failures mark their step, and blocking ones prevent saving. */
export function validateRates(vehicleType: { rates?: unknown } | null | undefined): RateValidation {
  const result = emptyValidation();
  const raw = vehicleType?.rates;
  if (!isObject(raw) || raw.requestQuoteEnabled === true || raw.requestQuoteMode === true) return result;
  const sheet = raw as Partial<RateSheet>;
  const check = (failed: boolean, step: StepKey, blocking: boolean): boolean => {
    result.total += 1;
    if (failed) {
      result.invalid += 1;
      result.steps[step] += 1;
      if (blocking) {
        result.blocking += 1;
        result.blockingSteps[step] += 1;
      }
    }
    return failed;
  };

  const base: Record<string, unknown> = isObject(sheet.base) ? sheet.base : {};
  result.base.miniumRate = check(isBlank(sheet.miniumRate), 'distance', false);
  result.base.price = check(isBlank(base.price), 'distance', false);
  result.base.includedMiles = check(isBlank(base.includedMiles), 'distance', false);
  const bands = list(sheet.distance).map((b) => (isObject(b) ? b : {}));
  result.bands = bands.map((band) => ({
    rate: check(isBlank(band.rate), 'distance', false),
    till: band.remaining === true ? false : check(isBlank(band.till), 'distance', false),
  }));
  if (bands.length > 0) result.missingRemaining = check(!bands.some((band) => band.remaining === true), 'distance', false);

  if (sheet.hourlyEnabled === true) {
    const hourly = list(sheet.hourly).map((b) => (isObject(b) ? b : {}));
    result.total += hourly.length;
    result.hourlyMissing = !hourly.some((band) => !isBlank(band.price));
    if (result.hourlyMissing) {
      result.invalid += 1;
      result.blocking += 1;
      result.steps.hourly += 1;
      result.blockingSteps.hourly += 1;
    }
  }

  result.flat = list(sheet.flat).map((row) => {
    const r = isObject(row) ? row : {};
    return Object.fromEntries(flatFields.map((field) => [field, check(isBlank(r[field]), 'flat', true)])) as Record<FlatField, boolean>;
  });

  for (const entry of list(sheet.addons)) {
    const addon = isObject(entry) ? entry : {};
    if (addon.enabled !== true) continue;
    result.addons[String(addon.id ?? '')] = check(isBlank(addon.price), 'addons', true);
  }

  result.extras.waitingTime = check(isBlank(sheet.waitingTime), 'extras', false);
  result.extras.stop = check(isBlank(sheet.stop), 'extras', false);
  const extras: Record<string, unknown> = isObject(sheet.extras) ? sheet.extras : {};
  for (const { key } of extraDefinitions) {
    const extra = isObject(extras[key]) ? extras[key] : {};
    if (extra.enabled === true) result.extraPrices[key] = check(isBlank(extra.price), 'extras', true);
  }
  return result;
}

/** (total − invalid) ÷ total, as a whole percentage; 100 when nothing is counted. */
export function rateCompletionPercent(vehicleType: { rates?: unknown } | null | undefined): number {
  const { total, invalid } = validateRates(vehicleType);
  if (total === 0) return 100;
  return Math.round((Math.max(0, total - invalid) / total) * 100);
}

/** The first step, in step order, with blocking failures. */
export function firstBlockingStep(validation: RateValidation): StepKey | null {
  return stepKeys.find((key) => validation.blockingSteps[key] > 0) ?? null;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;
export const fixMessage = (n: number) => `Fix ${plural(n, 'required field')} before updating rates.`;
export const invalidFieldsText = (n: number) => `${plural(n, 'invalid field')}`;

// ---------------------------------------------------------------- saving and units

/** A typed value as stored: the empty text is null, numeric text a number, other values unchanged. */
export function coerceRateValue(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  if (value === '') return null;
  const trimmed = value.trim();
  const n = Number(trimmed);
  return trimmed !== '' && Number.isFinite(n) ? n : value;
}

/** The sheet as written: a normalised deep copy, both quote flags equal, money and distances coerced. */
export function prepareRatesForSave(sheet: unknown): RateSheet {
  const out = normalizeRates(copyValue(sheet));
  out.requestQuoteMode = out.requestQuoteEnabled === true;
  const c = coerceRateValue;
  out.miniumRate = c(out.miniumRate);
  out.base.price = c(out.base.price);
  out.base.includedMiles = c(out.base.includedMiles);
  for (const band of out.distance) {
    band.rate = c(band.rate);
    band.till = c(band.till);
  }
  for (const band of out.hourly) {
    band.price = c(band.price);
    band.minutes = c(band.minutes) as number;
  }
  for (const row of out.flat) row.price = c(row.price);
  for (const addon of out.addons) addon.price = c(addon.price);
  out.waitingTime = c(out.waitingTime);
  out.stop = c(out.stop);
  for (const { key } of extraDefinitions) out.extras[key].price = c(out.extras[key].price);
  return out;
}

export const milesToKilometres = 1.609344;

function scaled(value: unknown, factor: number): unknown {
  if (isBlank(value)) return value;
  const n = Number(value);
  if (!Number.isFinite(n)) return value;
  return Math.round(n * factor * 1e6) / 1e6;
}

/** The sheet in the other unit: distances multiplied, per-unit rates divided, to 6 decimals. */
export function convertDistanceUnit(sheet: RateSheet, to: DistanceUnit): void {
  if (sheet.distanceUnit === to) return;
  const f = to === 'km' ? milesToKilometres : 1 / milesToKilometres;
  sheet.base.includedMiles = scaled(sheet.base.includedMiles, f);
  for (const band of sheet.distance) {
    band.till = scaled(band.till, f);
    band.rate = scaled(band.rate, 1 / f);
  }
  sheet.distanceUnit = to;
}

const asNumber = (value: unknown): number | null => {
  if (isBlank(value) || (typeof value === 'string' && value.trim() === '')) return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
};

/** "From {unit} #": the previous limit (for the first band the included distance) plus 1, or empty. */
export function bandFrom(sheet: Pick<RateSheet, 'distance' | 'base'>, index: number): string {
  const previous = index === 0 ? sheet.base.includedMiles : sheet.distance[index - 1]?.till;
  const n = asNumber(previous);
  return n === null ? '' : String(n + 1);
}

/** The remaining band's "Till" text: "Trips greater than {x} {unit}". */
export function remainingText(sheet: Pick<RateSheet, 'distance' | 'base' | 'distanceUnit'>, index: number): string {
  const previous = index === 0 ? sheet.base.includedMiles : sheet.distance[index - 1]?.till;
  return `Trips greater than ${asNumber(previous) ?? 0} ${sheet.distanceUnit}`;
}

/** "Add row": a new remaining band at the end. */
export function addDistanceBand(sheet: Pick<RateSheet, 'distance'>): void {
  sheet.distance.push({ rate: null, till: null, remaining: true });
  markLastDistanceRowRemaining(sheet.distance);
}

export function deleteDistanceBand(sheet: Pick<RateSheet, 'distance'>, index: number): void {
  sheet.distance.splice(index, 1);
  markLastDistanceRowRemaining(sheet.distance);
}

/** Switching "Remaining" on makes the band the only remaining one; off clears it on that band. */
export function setBandRemaining(sheet: Pick<RateSheet, 'distance'>, index: number, on: boolean): void {
  sheet.distance.forEach((band, i) => {
    if (i === index) band.remaining = on;
    else if (on) band.remaining = false;
  });
}

/** Display name of a vehicle type. */
export function vehicleTypeName(record: Record<string, unknown>, fallback: string): string {
  for (const key of ['type', 'name']) {
    const value = record[key];
    if (typeof value === 'string' && value.trim() !== '') return value;
  }
  return fallback;
}
