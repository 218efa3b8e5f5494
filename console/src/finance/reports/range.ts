/**
 * Calendar days of the reports screen in the company time zone: the date presets, the company zone and
 * the day range as epoch seconds.
 */
import { DateTime } from 'luxon';

export type DatePreset = 'today' | 'yesterday' | 'last7' | 'last30' | 'thisMonth' | 'next7' | 'custom';

export const datePresets: readonly { value: DatePreset; label: string }[] = [
  { value: 'today', label: 'Today' },
  { value: 'yesterday', label: 'Yesterday' },
  { value: 'last7', label: 'Last 7 days' },
  { value: 'last30', label: 'Last 30 days' },
  { value: 'thisMonth', label: 'This month' },
  { value: 'next7', label: 'Next 7 days' },
  { value: 'custom', label: 'Custom range' },
];

export const datePresetLabel = (value: string): string =>
  datePresets.find((preset) => preset.value === value)?.label ?? 'Custom range';

export { companyTimeZone, rangeBounds, wallTimeMillis } from '@/core/company-zone';

/** "YYYY-MM-DD" of an instant (epoch milliseconds) in the zone. */
export const dateInZone = (ms: number, zone: string): string => DateTime.fromMillis(ms, { zone }).toFormat('yyyy-MM-dd');

const shift = (date: string, days: number): string => DateTime.fromISO(date, { zone: 'UTC' }).plus({ days }).toFormat('yyyy-MM-dd');

/** From and To of a preset at `now` in the zone; null for the custom range. */
export function presetDates(value: DatePreset, zone: string, now: number = Date.now()): { from: string; to: string } | null {
  const today = dateInZone(now, zone);
  switch (value) {
    case 'today': return { from: today, to: today };
    case 'yesterday': return { from: shift(today, -1), to: shift(today, -1) };
    case 'last7': return { from: shift(today, -6), to: today };
    case 'last30': return { from: shift(today, -29), to: today };
    case 'thisMonth': {
      const first = `${today.slice(0, 8)}01`;
      return { from: first, to: DateTime.fromISO(first, { zone: 'UTC' }).endOf('month').toFormat('yyyy-MM-dd') };
    }
    case 'next7': return { from: today, to: shift(today, 6) };
    default: return null;
  }
}

/** "YYYYMMDD" of a "YYYY-MM-DD" date. */
export const compactDate = (date: string): string => date.replaceAll('-', '');
