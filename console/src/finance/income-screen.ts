/** Rules of the Income screen: period presets, the trend's grouping and scale, money texts and the CSV. */
import { csvLine } from './csv-text';
import { localDateText, type DayBucket, type IncomeRow } from './income';

export type PresetValue = 'this-month' | 'last-month' | 'this-quarter' | 'this-year' | 'last-30' | 'custom';

export const presets: readonly { value: PresetValue; label: string }[] = [
  { value: 'this-month', label: 'This month' },
  { value: 'last-month', label: 'Last month' },
  { value: 'this-quarter', label: 'This quarter' },
  { value: 'this-year', label: 'This year' },
  { value: 'last-30', label: 'Last 30 days' },
  { value: 'custom', label: 'Custom range' },
];

const day = (year: number, month: number, date: number) => localDateText(new Date(year, month, date));

/** From and To ("YYYY-MM-DD", local calendar) of a preset at `now`; null for custom. */
export function presetRange(value: PresetValue, now: Date = new Date()): { from: string; to: string } | null {
  const y = now.getFullYear();
  const m = now.getMonth();
  switch (value) {
    case 'this-month': return { from: day(y, m, 1), to: day(y, m + 1, 0) };
    case 'last-month': return { from: day(y, m - 1, 1), to: day(y, m, 0) };
    case 'this-quarter': {
      const first = m - (m % 3);
      return { from: day(y, first, 1), to: day(y, first + 3, 0) };
    }
    case 'this-year': return { from: day(y, 0, 1), to: day(y, 11, 31) };
    case 'last-30': return { from: day(y, m, now.getDate() - 29), to: day(y, m, now.getDate()) };
    default: return null;
  }
}

/** Load bounds: local 00:00:00 of From and 23:59:59 of To, in epoch seconds. */
export function loadBounds(from: string, to: string): { from: number; to: number } {
  const [fy, fm, fd] = from.split('-').map(Number);
  const [ty, tm, td] = to.split('-').map(Number);
  return {
    from: Math.floor(new Date(fy, fm - 1, fd, 0, 0, 0).getTime() / 1000),
    to: Math.floor(new Date(ty, tm - 1, td, 23, 59, 59).getTime() / 1000),
  };
}

export const periodError = (from: string, to: string): string =>
  from !== '' && to !== '' && from > to ? 'The From date must be on or before the To date.' : '';

export interface TrendGroup { label: string; booked: number; collected: number; refunded: number }

/** More than 45 days are grouped into runs of ceil(n / 30) days. */
export function trendGroups(days: readonly DayBucket[]): TrendGroup[] {
  if (days.length <= 45) return days.map(({ label, booked, collected, refunded }) => ({ label, booked, collected, refunded }));
  const size = Math.ceil(days.length / 30);
  const groups: TrendGroup[] = [];
  for (let start = 0; start < days.length; start += size) {
    const run = days.slice(start, start + size);
    const sum = (key: 'booked' | 'collected' | 'refunded') => Math.round(run.reduce((total, d) => total + d[key] * 100, 0)) / 100;
    const label = run.length === 1 ? run[0].label : `${run[0].label}–${run[run.length - 1].label}`;
    groups.push({ label, booked: sum('booked'), collected: sum('collected'), refunded: sum('refunded') });
  }
  return groups;
}

export const trendMaximum = (groups: readonly TrendGroup[]): number =>
  Math.max(1, ...groups.flatMap((g) => [g.booked, g.collected, g.refunded]));

/** A bar's height in percent: at least 2 for a non-zero value. */
export const barHeight = (value: number, maximum: number): number => (value === 0 ? 0 : Math.max(2, (value / maximum) * 100));

export function formatMoney(amount: number, currency: string): string {
  try {
    return new Intl.NumberFormat('en-US', { style: 'currency', currency }).format(amount);
  } catch {
    return `${currency} ${amount.toFixed(2)}`;
  }
}

export function formatCompactMoney(amount: number, currency: string): string {
  try {
    return new Intl.NumberFormat('en-US', { style: 'currency', currency, notation: 'compact', maximumFractionDigits: 1 }).format(amount);
  } catch {
    return `${currency} ${amount.toFixed(0)}`;
  }
}

/** Medium date and short time, US English. */
export const pickupText = (seconds: number): string =>
  new Date(seconds * 1000).toLocaleString('en-US', { dateStyle: 'medium', timeStyle: 'short' });

export const mediumDate = (value: string): string => {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(value)) return '—';
  const [y, m, d] = value.split('-').map(Number);
  return new Date(y, m - 1, d).toLocaleDateString('en-US', { dateStyle: 'medium' });
};

export const rowMatches = (row: IncomeRow, search: string): boolean =>
  [row.readableId, row.client, row.company, row.status].join(' ').toLowerCase().includes(search.trim().toLowerCase());

export const incomeCsvHeader = ['Reservation', 'Pickup', 'Client', 'Company', 'Status', 'Currency', 'Booked', 'Collected', 'Refunded',
  'Outstanding', 'Driver cost', 'Projected margin', 'Transactions'];

/** The income CSV: every cell quoted, LF line ends, no byte-order mark. */
export function buildIncomeCsv(rows: readonly IncomeRow[]): string {
  const plain = (n: number) => String(n);
  const lines = rows.map((row) => csvLine([row.readableId, pickupText(row.day), row.client, row.company, row.status, row.currency,
    plain(row.booked), plain(row.collected), plain(row.refunded), plain(row.outstanding), plain(row.driverCost), plain(row.margin),
    String(row.transactions)]));
  return [csvLine(incomeCsvHeader), ...lines].join('\n');
}

export const incomeCsvName = (from: string, to: string, currency: string): string => `tessaro-income-${from}-${to}-${currency}.csv`;
