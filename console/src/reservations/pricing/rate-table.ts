/**
 * The rate table's rows: the items of a calculated fare or of manual rows,
 * then grouped into taxable and non-taxable items with the bases the taxes
 * and fees were charged on.
 */
import type { DocumentData } from '@/platform/types';
import { isRecord, normalizeFare } from './fare';

export type RateRowKind = 'item' | 'subtotal' | 'total' | 'heading';

export interface RateRow {
  kind: RateRowKind;
  reference: string;
  units: string | number | null;
  unitPrice: number | null;
  nonTaxable: number;
  taxable: number;
  /** Net paid and balance rows are styled apart. */
  marker?: 'paid' | 'balance';
}

export interface RateTableInput {
  rateData?: unknown;
  autoRate?: boolean;
  manualRates?: unknown[];
  manualTaxes?: unknown;
  companyProfile?: unknown;
  total?: unknown;
  paid?: unknown;
  balance?: unknown;
}

export function round2(value: number): number {
  return Math.round((value + Math.sign(value) * 1e-9) * 100) / 100;
}

function num(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

function present(value: unknown): boolean {
  return value !== null && value !== undefined;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function firstText(...values: unknown[]): string {
  for (const v of values) if (typeof v === 'string' && v.trim() !== '') return v;
  return '';
}

function list(value: unknown): DocumentData[] {
  return Array.isArray(value) ? value.filter(isRecord) : [];
}

function item(reference: string, units: string | number | null, unitPrice: number | null, amount: number, taxable = true): RateRow {
  return { kind: 'item', reference, units, unitPrice, nonTaxable: taxable ? 0 : amount, taxable: taxable ? amount : 0 };
}

const extraItems: [string, string][] = [
  ['accessible', 'Accessible'], ['childSeat', 'Child seat'], ['meetAndGreet', 'Meet and greet'], ['petFriendly', 'Pet friendly'],
];

export function isPlatformFee(tax: DocumentData): boolean {
  return tax.systemDefault === true || text(tax.id).startsWith('system:');
}

/** Items of a calculated fare, in order, ending with "Total". */
export function fareItems(rateData: unknown, input: RateTableInput): RateRow[] {
  const fare = normalizeFare(rateData);
  if (!fare) return [];
  const rows: RateRow[] = [];
  const rates = fare.rates;
  const s = fare.subtotals;
  const profile = isRecord(input.companyProfile) ? input.companyProfile : {};

  // 1. The ride.
  const flat = fare.activeFlatRate;
  if (flat) {
    const name = text(flat.name);
    rows.push(item(name ? `${name} (Flat rate)` : 'Flat rate', 1, num(flat.price), num(flat.price)));
  } else if (fare.miniumRate > 0) {
    const minimum = present(rates.miniumRate) && num(rates.miniumRate) > 0 ? num(rates.miniumRate) : num(rates.minimumRate) || fare.miniumRate;
    rows.push(item('Minimum rate', 1, minimum, minimum));
  } else {
    for (const entry of fare.rateSpread) {
      const rate = num(entry.rate);
      if (entry.base) {
        const included = isRecord(rates.base) ? num(rates.base.includedMiles) : 0;
        const reference = entry.hourly ? 'Hourly rate' : included ? `Base rate (first ${included})` : 'Base rate';
        rows.push(item(reference, 1, rate, rate));
      } else if (entry.hourly) {
        const minutes = present(entry.minutesQty) ? entry.minutesQty : entry.milesQty;
        rows.push(item('Hourly duration', `${num(minutes)} min`, num(entry.ratePerDistanceUnit ?? entry.ratePerMile), rate));
      } else {
        const qty = present(entry.distanceQty) ? entry.distanceQty : entry.milesQty;
        rows.push(item(firstText(fare.distanceUnit) || 'Distance', num(qty), num(entry.ratePerDistanceUnit ?? entry.ratePerMile), rate));
      }
    }
  }
  // 2. Stops and waiting.
  if (fare.stops.length > 0) {
    rows.push(item('Stops', fare.stops.length, num(rates.stop), num(s.stops)));
    if (num(s.waitingTimePriceTotal) > 0)
      rows.push(item('Total waiting time on stops', num(s.waitingTimeMinutesTotal), round2(num(rates.waitingTime) / 60), num(s.waitingTimePriceTotal)));
  }
  // 3. Overrides and promo codes; the amount is the line as charged (discounts negative).
  const adjustment = (entry: DocumentData, reference: string) => {
    const amount = present(entry.unitValue) ? num(entry.unitValue) : num(entry.value);
    if (entry.type === 'percentage') rows.push(item(reference, `${num(entry.value)}%`, amount, amount));
    else rows.push(item(reference, 1, amount, amount));
  };
  for (const o of fare.validOverrides) adjustment(o, firstText(o.name) || 'Rate override');
  for (const p of fare.validPromoCodes) adjustment(p, firstText(p.name, p.code) || 'Discount');
  // 4. Percentages of the base.
  for (const t of list(s.onBaseTaxList)) {
    if (t.type !== 'percentage' || t.percentageType !== 'base') continue;
    const amount = round2((num(t.value) * num(s.afterRideDetails)) / 100);
    rows.push(item(firstText(t.displayName, t.name) || 'Base tax', `${num(t.value)}%`, null, amount, Boolean(t.taxable)));
  }
  // 5. Add-ons and extras.
  for (const a of fare.addons) {
    const qty = num(a.qty);
    if (qty > 0) rows.push(item(firstText(a.name) || 'Add-on', qty, num(a.price), round2(num(a.price) * qty)));
  }
  const priced = isRecord(rates.extras) ? rates.extras : {};
  for (const [field, label] of extraItems) {
    if (!fare.extras[field as keyof typeof fare.extras]) continue;
    const price = isRecord(priced[field]) ? num((priced[field] as DocumentData).price) : 0;
    rows.push(item(label, 1, price, price));
  }
  // 6. Card fee.
  rows.push({
    kind: 'item', reference: 'Credit card fee', units: `${num(profile.creditCardFee ?? s.creditCardFee)}%`, unitPrice: null,
    nonTaxable: num(s.creditCardFeeUnitNoTaxable), taxable: num(s.creditCardFeeUnitTaxable),
  });
  // 7. Fixed taxes; platform fees are never taxed.
  for (const t of fare.taxes) {
    if (t.type !== 'fixed') continue;
    const value = num(t.value);
    if (isPlatformFee(t)) rows.push(item(firstText(t.displayName, t.name) || 'System fee', 1, value, value, false));
    else rows.push(item(firstText(t.displayName, t.name) || 'Fee', 1, value, value));
  }
  // 8. Sales tax.
  rows.push(item('Sales tax', `${num(profile.saleTax ?? s.saleTax)}%`, null, num(s.afterSaleTaxUnit)));
  // 9. Percentages of the total.
  for (const t of list(s.onTotalTaxList)) {
    if (t.type !== 'percentage' || t.percentageType !== 'total') continue;
    if (t.id === 'system:black-car-fund') {
      const amount = round2(present(s.blackCarFundAmount) && num(s.blackCarFundAmount) !== 0
        ? num(s.blackCarFundAmount) : (num(t.value) * num(s.priceTotalNoTaxes)) / 100);
      rows.push(item(firstText(t.displayName) || 'Black Car Fund', `${num(t.value)}%`, null, amount, false));
    } else {
      const amount = round2((num(t.value) * num(s.priceTotalNoTaxes)) / 100);
      rows.push(item(firstText(t.displayName, t.name) || 'Applied-on-total tax', `${num(t.value)}%`, null, amount, Boolean(t.taxable)));
    }
  }
  // 10. Tip.
  if (num(fare.tip) > 0) rows.push(item('Tip', null, null, num(fare.tip), false));
  // 11. Total.
  const total = num(input.total) !== 0 ? num(input.total) : fare.price || num(fare.roundedPrice);
  rows.push({ kind: 'total', reference: 'Total', units: null, unitPrice: null, nonTaxable: 0, taxable: total });
  return rows;
}

function manualPercent(taxes: unknown, key: string, profile: unknown): number {
  const entry = isRecord(taxes) ? taxes[key] : undefined;
  if (isRecord(entry)) {
    if (entry.enabled === false) return 0;
    if (present(entry.value)) return num(entry.value);
  }
  return isRecord(profile) ? num(profile[key]) : 0;
}

/** Items of a manual price, ending with "Total". */
export function manualItems(input: RateTableInput): RateRow[] {
  const rows: RateRow[] = [];
  let taxableSum = 0;
  let nonTaxableSum = 0;
  for (const row of list(input.manualRates)) {
    const units = present(row.units) && row.units !== '' ? num(row.units) : 1;
    const unitPrice = present(row.unitPrice) && row.unitPrice !== '' ? num(row.unitPrice) : num(row.price);
    const amount = round2(units * unitPrice);
    const taxable = Boolean(row.taxable);
    rows.push(item(firstText(row.reference, row.name) || 'Manual rate', units, unitPrice, amount, taxable));
    if (taxable) taxableSum += amount;
    else nonTaxableSum += amount;
  }
  const salePercent = manualPercent(input.manualTaxes, 'saleTax', input.companyProfile);
  const cardPercent = manualPercent(input.manualTaxes, 'creditCardFee', input.companyProfile);
  const tax = round2((taxableSum * salePercent) / 100);
  const fee = round2(((taxableSum + nonTaxableSum + tax) * cardPercent) / 100);
  if (cardPercent !== 0) rows.push(item('Credit card fee', `${cardPercent}%`, null, fee, false));
  if (salePercent !== 0) rows.push(item('Sales tax', `${salePercent}%`, null, tax, true));
  const total = num(input.total) !== 0 ? num(input.total) : round2(taxableSum + nonTaxableSum + tax + fee);
  rows.push({ kind: 'total', reference: 'Total', units: null, unitPrice: null, nonTaxable: 0, taxable: total });
  return rows;
}

const systemDefaultSuffix = /\s*\(system default\)\s*$/i;

export function normalizedTaxName(name: string): string {
  return name.replace(systemDefaultSuffix, '').trim().toLowerCase();
}

/** Normalised name → taxable, from the fare's taxes and tax lists and the manual rows. */
export function taxabilityMap(rateData: unknown, manualRates: unknown[] = []): Map<string, boolean> {
  const map = new Map<string, boolean>();
  const fare = isRecord(rateData) ? (isRecord(rateData.fare) ? rateData.fare : rateData) : {};
  const subtotals = isRecord(fare.subtotals) ? fare.subtotals : {};
  const taxes = Array.isArray(fare.taxes) ? fare.taxes : fare.taxesAll;
  for (const entry of [...list(taxes), ...list(subtotals.onBaseTaxList), ...list(subtotals.onTotalTaxList)]) {
    for (const name of [entry.name, entry.displayName])
      if (typeof name === 'string' && name.trim() !== '') map.set(normalizedTaxName(name), entry.taxable !== false);
  }
  for (const row of list(manualRates)) {
    const name = firstText(row.reference, row.name);
    if (name) map.set(normalizedTaxName(name), row.taxable !== false);
  }
  return map;
}

function subtotal(reference: string, amount: number): RateRow {
  return { kind: 'subtotal', reference, units: null, unitPrice: null, nonTaxable: 0, taxable: round2(amount) };
}
function heading(reference: string): RateRow {
  return { kind: 'heading', reference, units: null, unitPrice: null, nonTaxable: 0, taxable: 0 };
}
const amountOf = (row: RateRow) => row.nonTaxable + row.taxable;

/** Items regrouped with the tax and fee bases (see the module comment). */
export function groupRateRows(rows: RateRow[], rateData: unknown, manualRates: unknown[] = []): RateRow[] {
  const map = taxabilityMap(rateData, manualRates);
  const fare = normalizeFare(rateData);
  const s: DocumentData = fare ? fare.subtotals : {};
  const taxableItems: RateRow[] = [];
  const nonTaxableItems: RateRow[] = [];
  const totals: RateRow[] = [];
  let saleRow: RateRow | null = null;
  let cardRow: RateRow | null = null;
  let fundRow: RateRow | null = null;
  let tipRow: RateRow | null = null;
  for (const row of rows) {
    if (row.kind === 'heading' || row.kind === 'subtotal') continue;
    if (row.kind === 'total') {
      totals.push(row);
      continue;
    }
    const lower = row.reference.trim().toLowerCase();
    if (lower.startsWith('sale tax') || lower.startsWith('sales tax')) {
      saleRow = { ...row, reference: 'Sale tax' };
    } else if (lower.startsWith('credit card fee')) {
      const fee = round2(row.nonTaxable + row.taxable);
      cardRow = { ...row, unitPrice: fee, nonTaxable: fee, taxable: 0 };
    } else if (lower.includes('black car fund')) {
      fundRow = { ...row, reference: 'Black Car Fund' };
    } else if (lower === 'tip') {
      tipRow = row;
    } else {
      const known = map.get(normalizedTaxName(row.reference));
      const nonTaxable = known === undefined ? row.nonTaxable > 0 && row.taxable === 0 : !known;
      const clean = { ...row, reference: row.reference.replace(systemDefaultSuffix, '') };
      (nonTaxable ? nonTaxableItems : taxableItems).push(clean);
    }
  }
  const sum = (items: RateRow[]) => items.reduce((total, row) => total + amountOf(row), 0);
  const saleBase = present(s.saleTaxBase) ? num(s.saleTaxBase) : sum(taxableItems);
  const cardBase = present(s.creditCardFeeBase)
    ? num(s.creditCardFeeBase) : sum(taxableItems) + sum(nonTaxableItems) + (saleRow ? amountOf(saleRow) : 0);
  const fundBase = present(s.blackCarFundBase) ? num(s.blackCarFundBase) : cardBase + (cardRow ? amountOf(cardRow) : 0);

  const out: RateRow[] = [heading('Taxable items'), ...taxableItems];
  if (saleRow) out.push(subtotal('Taxable subtotal (sales tax base)', saleBase), saleRow);
  out.push(heading('Non-taxable items'), ...nonTaxableItems);
  if (cardRow) out.push(subtotal('Subtotal for credit-card fee', cardBase), cardRow);
  if (fundRow) out.push(subtotal('Subtotal before Black Car Fund', fundBase), fundRow);
  if (tipRow) out.push(tipRow);
  out.push(...totals);
  return out;
}

/** Every row the table shows, grouped, with "Net paid" and "Balance" when given. */
export function rateTableRows(input: RateTableInput): RateRow[] {
  const auto = input.autoRate !== false;
  const items = auto ? fareItems(input.rateData, input) : manualItems(input);
  if (present(input.paid)) items.push({ kind: 'total', reference: 'Net paid', units: null, unitPrice: null, nonTaxable: 0, taxable: num(input.paid), marker: 'paid' });
  if (present(input.balance)) items.push({ kind: 'total', reference: 'Balance', units: null, unitPrice: null, nonTaxable: 0, taxable: num(input.balance), marker: 'balance' });
  return groupRateRows(items, auto ? input.rateData : null, auto ? [] : input.manualRates ?? []);
}

const numberFormat = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export function formatAmount(value: number | null | undefined): string {
  return value === null || value === undefined || !Number.isFinite(value) ? '—' : numberFormat.format(value);
}

/** Text cells show every number inside them the same way. */
export function formatCellText(value: string | number | null | undefined): string {
  if (value === null || value === undefined || value === '') return '—';
  if (typeof value === 'number') return formatAmount(value);
  return value.replace(/-?\d+(?:\.\d+)?/g, (n) => numberFormat.format(Number(n)));
}
