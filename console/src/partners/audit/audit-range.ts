/**
 * Dates of the audit center in the company's time zone: the zone itself, today's date there, the
 * quick ranges and the epoch-second bounds of a day range.
 */
import { addMonths, dateText, isValidDate, nowInZone } from '@/widgets/calendar';

export { companyTimeZone, rangeBounds } from '@/core/company-zone';

const isLeap = (year: number): boolean => (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
const lastDay = (year: number, month: number): number => [31, isLeap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];

export function monthBounds(year: number, month: number): { from: string; to: string } {
  return { from: dateText(year, month, 1), to: dateText(year, month, lastDay(year, month)) };
}

export interface QuickRange {
  label: string;
  from: string;
  to: string;
}

/** The month ranges ending with the previous month, then the five previous calendar years. */
export function quickRanges(today: string): QuickRange[] {
  const year = Number(today.slice(0, 4));
  const month = Number(today.slice(5, 7));
  const previous = addMonths(year, month, -1);
  const to = monthBounds(previous.year, previous.month).to;
  const months = [1, 3, 6, 12].map((count) => {
    const start = addMonths(year, month, -count);
    return { label: count === 1 ? 'Previous month' : `Previous ${count} months`, from: dateText(start.year, start.month, 1), to };
  });
  const years = [1, 2, 3, 4, 5].map((back) => ({ label: String(year - back), from: dateText(year - back, 1, 1), to: dateText(year - back, 12, 31) }));
  return [...months, ...years];
}

export const todayIn = (zone: string, now: Date = new Date()): string => nowInZone(zone, now).date;

export const isValidRange = (from: string, to: string): boolean => isValidDate(from) && isValidDate(to) && from <= to;
