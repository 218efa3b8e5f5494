/**
 * The dashboard's income figures: this local month as a pickup period, whole-unit money and the
 * last fourteen days as bars.
 */
import type { CurrencySummary, DayBucket } from '@/finance/income';

export const barDays = 14;

/** This local month, first day 00:00:00 to last day 23:59:59, in epoch seconds. */
export function monthPeriod(now: Date): { from: number; to: number; title: string } {
  const first = new Date(now.getFullYear(), now.getMonth(), 1, 0, 0, 0);
  const last = new Date(now.getFullYear(), now.getMonth() + 1, 0, 23, 59, 59);
  return {
    from: Math.floor(first.getTime() / 1000),
    to: Math.floor(last.getTime() / 1000),
    title: first.toLocaleDateString('en-US', { month: 'long', year: 'numeric' }),
  };
}

/** An amount in its currency without fraction digits; an unknown code as the code and two decimals. */
export function wholeMoney(amount: number, currency: string): string {
  try {
    return new Intl.NumberFormat('en-US', { style: 'currency', currency, minimumFractionDigits: 0, maximumFractionDigits: 0 }).format(amount);
  } catch {
    return `${currency} ${amount.toFixed(2)}`;
  }
}

export function rateCaption(summary: CurrencySummary): string {
  return `${summary.currency} · ${Math.round(summary.collectionRate)}% of booked revenue`;
}

export interface IncomeBar {
  key: string;
  dayOfMonth: string;
  height: number;
  tooltip: string;
}

/** The last 14 day buckets; a bar is at least 8 % tall, 3 % when nothing was booked. */
export function incomeBars(summary: CurrencySummary | null): IncomeBar[] {
  if (!summary) return [];
  const days: DayBucket[] = summary.days.slice(-barDays);
  const maximum = Math.max(1, ...days.map((d) => d.booked));
  return days.map((bucket) => ({
    key: bucket.day,
    dayOfMonth: String(Number(bucket.day.slice(8, 10)) || bucket.day),
    height: bucket.booked === 0 ? 3 : Math.max(8, (bucket.booked / maximum) * 100),
    tooltip: `${bucket.label}: ${wholeMoney(bucket.booked, summary.currency)} ${summary.currency}`,
  }));
}
