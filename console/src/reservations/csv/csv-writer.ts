/**
 * The reservations CSV: one header row and one row per reservation, every field
 * quoted, CR LF between rows and none after the last, a byte-order mark first so
 * that spreadsheets read the text as UTF-8.
 */
import type { DocumentData } from '@/platform/types';
import { displayTotal } from '@/reservations/display-total';
import { fieldOf } from '@/reservations/record-fields';
import { dropoffAddress, passengerName, pickupAddress, pickupMillis, reservationNumber } from '@/reservations/list/cells';

export const csvHeader = ['Reservation', 'Pickup date', 'Pickup', 'Drop-off', 'Passenger', 'Status', 'Total'] as const;

/** Columns holding free text a customer or a partner may have typed. */
const textColumns = new Set([2, 3, 4, 5]);

/** A spreadsheet runs a cell that begins with one of these as a formula. */
const formulaStart = /^[=+\-@\t\r]/;

export function csvField(value: string): string {
  return `"${value.replace(/"/g, '""')}"`;
}

/** Free text that a spreadsheet would evaluate is kept as text by a leading apostrophe. */
export function guardFormula(value: string): string {
  return formulaStart.test(value) ? `'${value}` : value;
}

export function csvText(rows: ReadonlyArray<readonly string[]>): string {
  const lines = rows.map((row, rowIndex) =>
    row.map((value, column) => csvField(rowIndex > 0 && textColumns.has(column) ? guardFormula(value) : value)).join(','));
  return `\uFEFF${lines.join('\r\n')}`;
}

const pickupFormat = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' });

/** One formatter per currency code (building one costs far more than formatting); null for a code that is no currency. */
const moneyFormats = new Map<string, Intl.NumberFormat | null>();

function moneyFormat(code: string): Intl.NumberFormat | null {
  let format = moneyFormats.get(code);
  if (format === undefined) {
    try {
      format = new Intl.NumberFormat('en-US', { style: 'currency', currency: code });
    } catch {
      format = null;
    }
    moneyFormats.set(code, format);
  }
  return format;
}

/** The code's currency format, or the code and two decimals when it is no currency. */
export function csvMoney(amount: number, code: string): string {
  const format = moneyFormat(code);
  return format ? format.format(amount) : `${code} ${amount.toFixed(2)}`;
}

function csvCurrency(record: DocumentData): string {
  for (const value of [record.currency, fieldOf(record.companyProfile, 'currency')]) {
    if (typeof value === 'string' && value.trim() !== '') return value.trim();
  }
  return 'USD';
}

/** One row; `statusName` names a reservation status id ("Unknown" when it has none). */
export function reservationCsvRow(record: DocumentData, statusName: (id: unknown) => string): string[] {
  const pickup = pickupMillis(record);
  const total = displayTotal(record);
  return [
    reservationNumber(record),
    pickup === null ? 'Date unavailable' : pickupFormat.format(new Date(pickup)),
    pickupAddress(record),
    dropoffAddress(record),
    passengerName(record),
    statusName(record.reservationStatus),
    total === null ? '—' : csvMoney(total, csvCurrency(record)),
  ];
}

export function reservationsCsv(records: readonly DocumentData[], statusName: (id: unknown) => string): string {
  return csvText([[...csvHeader], ...records.map((record) => reservationCsvRow(record, statusName))]);
}

export function csvFileName(today: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `tessaro-reservations-${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}.csv`;
}
