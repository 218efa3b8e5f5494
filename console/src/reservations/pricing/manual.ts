/** Manual pricing: rows of units × unit price with a sales tax and a card fee. */
import type { DocumentData } from '@/platform/types';
import { isRecord } from './fare';

export interface ManualRateRow {
  reference: string;
  units: unknown;
  unitPrice: unknown;
  taxable: boolean;
  requested?: boolean;
  requestedKey?: string;
}

export interface ManualTotals {
  subtotal: number;
  tax: number;
  fee: number;
  total: number;
}

function amount(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

export function rowAmount(row: { units?: unknown; unitPrice?: unknown }): number {
  return amount(row.units) * amount(row.unitPrice);
}

/** Not rounded: the form shows and stores the exact sum. */
export function manualTotals(rows: ManualRateRow[], saleTax: unknown, creditCardFee: unknown): ManualTotals {
  const subtotal = rows.reduce((sum, row) => sum + rowAmount(row), 0);
  const taxableSum = rows.filter((row) => row.taxable).reduce((sum, row) => sum + rowAmount(row), 0);
  const tax = (taxableSum * amount(saleTax)) / 100;
  const fee = ((subtotal + tax) * amount(creditCardFee)) / 100;
  return { subtotal, tax, fee, total: subtotal + tax + fee };
}

export function emptyManualRow(): ManualRateRow {
  return { reference: '', units: '', unitPrice: '', taxable: false };
}

/** The rows as stored in `manualRatesPack.rateSpread`. */
export function storedManualRows(rows: ManualRateRow[]): DocumentData[] {
  return rows.map((row) => {
    const unitPrice = row.unitPrice === null || row.unitPrice === undefined || row.unitPrice === '' ? null : amount(row.unitPrice);
    const stored: DocumentData = { reference: row.reference, units: amount(row.units), unitPrice, taxable: Boolean(row.taxable) };
    if (row.requested) {
      stored.requested = true;
      stored.requestedKey = row.requestedKey ?? '';
    }
    return stored;
  });
}

/**
 * `manualTaxes` as saved: the form's percentage, or the profile's when the
 * form's is 0; enabled when that value is not 0.
 */
export function storedManualTaxes(form: { saleTax: unknown; creditCardFee: unknown }, profile: unknown): DocumentData {
  const pick = (formValue: unknown, key: string) => {
    const own = amount(formValue);
    const value = own !== 0 ? own : amount(isRecord(profile) ? profile[key] : undefined);
    return { value, enabled: value !== 0 };
  };
  return { saleTax: pick(form.saleTax, 'saleTax'), creditCardFee: pick(form.creditCardFee, 'creditCardFee') };
}
