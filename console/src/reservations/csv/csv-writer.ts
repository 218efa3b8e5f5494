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

/** A spreadsheet runs a cell that begins with one of these as a formula: = + - @ tab CR. */
function startsFormula(value: string): boolean {
  const c = value.charCodeAt(0);
  return c === 61 || c === 43 || c === 45 || c === 64 || c === 9 || c === 13;
}

/** Inner quotes doubled; most fields have none, so the replace is skipped. */
function escapeQuotes(value: string): string {
  return value.indexOf('"') === -1 ? value : value.replace(/"/g, '""');
}

export function csvField(value: string): string {
  return `"${escapeQuotes(value)}"`;
}

/** Free text that a spreadsheet would evaluate is kept as text by a leading apostrophe. */
export function guardFormula(value: string): string {
  return startsFormula(value) ? `'${value}` : value;
}

/**
 * Appends one line's pieces: every field quoted, the text columns of a data row guarded. The pieces
 * are joined once at the end, which spares building a string per field and per line.
 */
function pushLine(out: string[], row: readonly string[], dataRow: boolean): void {
  for (let column = 0; column < row.length; column += 1) {
    const value = dataRow && textColumns.has(column) ? guardFormula(row[column]) : row[column];
    out.push(column === 0 ? '"' : '","', escapeQuotes(value));
  }
  out.push('"');
}

function csvOf(lineCount: number, fill: (out: string[], index: number) => void): string {
  const out: string[] = ['\uFEFF'];
  for (let index = 0; index < lineCount; index += 1) {
    if (index > 0) out.push('\r\n');
    fill(out, index);
  }
  return out.join('');
}

export function csvText(rows: ReadonlyArray<readonly string[]>): string {
  return csvOf(rows.length, (out, index) => pushLine(out, rows[index], index > 0));
}

const pickupFormat = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' });
const pickupDateFormat = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium' });
const pickupTimeFormat = new Intl.DateTimeFormat('en-US', { timeStyle: 'short' });

/**
 * The text between the date and the time of the pickup format, when that format is exactly the
 * date format's text, the joiner and the time format's text (checked on a morning and an evening
 * instant); else null, and every pickup is formatted whole.
 */
let pickupJoiner: string | null | undefined;
function joiner(): string | null {
  if (pickupJoiner !== undefined) return pickupJoiner;
  let found: string | null = null;
  for (const sample of [new Date(2024, 0, 5, 9, 7), new Date(2025, 10, 23, 21, 45)]) {
    const whole = pickupFormat.format(sample);
    const date = pickupDateFormat.format(sample);
    const time = pickupTimeFormat.format(sample);
    const fits = whole.length >= date.length + time.length && whole.startsWith(date) && whole.endsWith(time);
    const between = fits ? whole.slice(date.length, whole.length - time.length) : null;
    found = between !== null && (found === null || found === between) ? between : null;
    if (found === null) break;
  }
  pickupJoiner = found;
  return found;
}

/**
 * Pickup texts of one export. Formatting dominates the export, and its text depends only on the
 * local calendar day and the minute of the day, so each distinct day and minute is formatted once.
 */
function pickupTexts(): (millis: number) => string {
  const between = joiner();
  const days = new Map<number, string>();
  const times = new Array<string | undefined>(24 * 60);
  return (millis) => {
    const date = new Date(millis);
    if (between === null || Number.isNaN(date.getTime())) return pickupFormat.format(date);
    const dayKey = date.getFullYear() * 10000 + date.getMonth() * 100 + date.getDate();
    let day = days.get(dayKey);
    if (day === undefined) {
      day = pickupDateFormat.format(date);
      days.set(dayKey, day);
    }
    const minute = date.getHours() * 60 + date.getMinutes();
    let time = times[minute];
    if (time === undefined) {
      time = pickupTimeFormat.format(date);
      times[minute] = time;
    }
    return day + between + time;
  };
}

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

/** Money texts of one export: totals repeat (fixed prices), so each amount of a currency is formatted once. */
function moneyTexts(): (amount: number, code: string) => string {
  const byCode = new Map<string, Map<number, string>>();
  return (amount, code) => {
    let amounts = byCode.get(code);
    if (amounts === undefined) {
      amounts = new Map();
      byCode.set(code, amounts);
    }
    let shown = amounts.get(amount);
    if (shown === undefined) {
      shown = csvMoney(amount, code);
      amounts.set(amount, shown);
    }
    return shown;
  };
}

function csvCurrency(record: DocumentData): string {
  for (const value of [record.currency, fieldOf(record.companyProfile, 'currency')]) {
    if (typeof value === 'string' && value.trim() !== '') return value.trim();
  }
  return 'USD';
}

interface RowTexts {
  pickup: (millis: number) => string;
  money: (amount: number, code: string) => string;
}

function rowOf(record: DocumentData, statusName: (id: unknown) => string, texts: RowTexts): string[] {
  const pickup = pickupMillis(record);
  const total = displayTotal(record);
  return [
    reservationNumber(record),
    pickup === null ? 'Date unavailable' : texts.pickup(pickup),
    pickupAddress(record),
    dropoffAddress(record),
    passengerName(record),
    statusName(record.reservationStatus),
    total === null ? '—' : texts.money(total, csvCurrency(record)),
  ];
}

/** One row; `statusName` names a reservation status id ("Unknown" when it has none). */
export function reservationCsvRow(record: DocumentData, statusName: (id: unknown) => string): string[] {
  return rowOf(record, statusName, { pickup: (millis) => pickupFormat.format(new Date(millis)), money: csvMoney });
}

export function reservationsCsv(records: readonly DocumentData[], statusName: (id: unknown) => string): string {
  const texts: RowTexts = { pickup: pickupTexts(), money: moneyTexts() };
  return csvOf(records.length + 1, (out, index) => {
    if (index === 0) pushLine(out, csvHeader, false);
    else pushLine(out, rowOf(records[index - 1], statusName, texts), true);
  });
}

export function csvFileName(today: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `tessaro-reservations-${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}.csv`;
}
