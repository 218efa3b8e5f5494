/**
 * The total the reservations list shows and exports: the first value of its
 * chain that is a finite number, reading older records' `fare` and `total` too.
 */
import type { DocumentData } from '@/platform/types';
import { fieldOf } from './record-fields';

/** Shown where a record holds no total. */
export const noDisplayTotal = '—';

function finiteOrNull(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const number = Number(value);
    return Number.isFinite(number) ? number : null;
  }
  return null;
}

function firstFinite(values: unknown[]): number | null {
  for (const value of values) {
    const number = finiteOrNull(value);
    if (number !== null) return number;
  }
  return null;
}

/** Null when no finite total exists (shown as `noDisplayTotal`). */
export function displayTotal(record: DocumentData): number | null {
  if (record.autoRate === false) {
    const manual = record.manualRatesPack;
    return firstFinite([fieldOf(manual, 'roundedPrice'), fieldOf(manual, 'price')]);
  }
  const { rateData, ratesPack } = record;
  return firstFinite([
    fieldOf(rateData, 'price'), fieldOf(rateData, 'roundedPrice'),
    fieldOf(ratesPack, 'price'), fieldOf(ratesPack, 'roundedPrice'),
    record.generatedPrice, record.fare, record.total,
  ]);
}
