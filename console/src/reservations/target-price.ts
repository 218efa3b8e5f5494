/**
 * The amount payments are measured against. It takes the first *present*
 * value of its chain and counts a non-numeric one as 0 (unlike the display
 * total, which skips to the first finite number).
 */
import type { DocumentData } from '@/platform/types';
import { fieldOf, isPresent } from './record-fields';

function firstPresentAsNumber(values: unknown[]): number {
  const found = values.find(isPresent);
  if (found === undefined) return 0;
  const number = Number(found);
  return Number.isFinite(number) ? number : 0;
}

/** 0 when the record holds no price. */
export function targetPrice(record: DocumentData): number {
  if (record.autoRate === false) {
    const manual = record.manualRatesPack;
    return firstPresentAsNumber([fieldOf(manual, 'roundedPrice'), fieldOf(manual, 'price')]);
  }
  const { rateData, ratesPack } = record;
  return firstPresentAsNumber([
    fieldOf(rateData, 'price'), fieldOf(rateData, 'roundedPrice'), fieldOf(ratesPack, 'price'), record.generatedPrice, record.price,
  ]);
}
