/**
 * The report engine: resolves, formats, compares, filters and sorts report fields of reservations.
 * Pure: never fails on odd data (unparsable dates and numbers fall back to text).
 */
import { DateTime } from 'luxon';
import { fieldCatalogue, findField, tlcPaths, type Column, type FieldDefinition, type FieldType, type ParseWith } from './report-fields';
import {
  displayTime, instantIso, isBlank, isInstantObject, isMap, resolveReservationTimezone, walkPath,
  type Data, type ReportContext,
} from './report-values';

export type { ReportContext } from './report-values';
export { resolveReservationTimezone } from './report-values';

export type FormatMode = 'table' | 'csv' | 'pdf';
export type Comparable = string | number | boolean | null;

export interface FieldMetadata {
  path: string;
  label: string;
  type: FieldType;
  collection: boolean;
  derived: boolean;
  fillable: boolean;
  parseWith: ParseWith | null;
  category?: string;
  sample?: unknown;
}

export interface ReportRule {
  id: string;
  field: string;
  customField?: string;
  operator: string;
  value: string;
}

// ---------------------------------------------------------------- formatting by parseWith

const integerOf = (value: unknown): number | null => {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.trunc(value) : null;
  if (typeof value === 'string' && /^\s*-?\d+(\.\d+)?\s*$/.test(value)) return Math.trunc(Number(value));
  return null;
};

function parseDateText(value: unknown, zone: string): number | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const iso = DateTime.fromISO(value.trim(), { zone });
  if (iso.isValid) return iso.toMillis();
  const parsed = Date.parse(value);
  return Number.isFinite(parsed) ? parsed : null;
}

function formatOne(value: unknown, parseWith: ParseWith, zone: string): unknown {
  if (isBlank(value)) return value;
  if (parseWith === 'calendar-date') {
    const textValue = String(value).trim();
    const ms = /^\d{11,}$/.test(textValue) ? Number(textValue) : /^\d{1,10}$/.test(textValue) ? Number(textValue) * 1000 : parseDateText(textValue, zone);
    return ms === null ? value : DateTime.fromMillis(ms, { zone }).toFormat('yyyy-MM-dd');
  }
  const seconds = parseWith === 'timezone-day' ? integerOf(value) : null;
  const ms = parseWith === 'timezone-day' ? (seconds === null ? null : seconds * 1000)
    : parseWith === 'unix-milliseconds' ? integerOf(value)
      : parseWith === 'iso-datetime' ? parseDateText(value, zone)
        : undefined;
  if (ms === undefined) return value;
  return ms === null ? value : displayTime(ms, zone);
}

/** Applies a field's display formatting (lists item by item). */
export function applyParseWith(value: unknown, parseWith: ParseWith | null, zone: string): unknown {
  if (!parseWith) return value;
  return Array.isArray(value) ? value.map((item) => formatOne(item, parseWith, zone)) : formatOne(value, parseWith, zone);
}

const finalTexts = new Set(['report.scheduledAt', 'report.scheduledDate', 'report.scheduledTime']);

/** The value of a field for a reservation: a server trip-record row, a derivation, or the path walked. */
export function resolveFieldValue(reservation: Data, path: string, context: ReportContext = {}): unknown {
  const definition = findField(path);
  let value: unknown;
  if (tlcPaths.has(path) && isMap(reservation.reportTlcRow)) {
    value = reservation.reportTlcRow[definition!.label] ?? null;
  } else if (definition?.derive) {
    value = definition.derive(reservation, context);
  } else {
    value = walkPath(reservation, path);
  }
  if (!definition?.parseWith || finalTexts.has(path)) return value ?? null;
  return applyParseWith(value, definition.parseWith, resolveReservationTimezone(reservation, context));
}

/** Display text of a value; lists show six items in tables and PDFs. */
export function formatReportValue(value: unknown, mode: FormatMode = 'table'): string {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) {
    const items = value.map((item) => formatReportValue(item, mode)).filter((item) => item !== '');
    if (mode === 'csv' || items.length <= 6) return items.join(' | ');
    return `${items.slice(0, 6).join(' | ')} (+${items.length - 6} more)`;
  }
  if (isInstantObject(value)) return instantIso(value);
  if (typeof value === 'boolean') return value ? 'Yes' : 'No';
  if (typeof value === 'number') return Number.isInteger(value) ? String(value) : value.toFixed(2);
  if (isMap(value)) return JSON.stringify(value);
  return String(value);
}

// ---------------------------------------------------------------- comparison

const dateForms = ['yyyy-MM-dd', 'yyyy-MM-dd HH:mm', 'yyyy-MM-dd hh:mm a'];
const displayText = /^(\d{4}-\d{2}-\d{2} \d{2}:\d{2} [AP]M) \((\d{2}:\d{2}) HS\)$/;
const decimalText = /^-?\d+(\.\d+)?$/;

/** Epoch milliseconds of a text in one of the strict date forms, else null. */
const plainDate = /^(\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}))?$/;

export function strictDateMillis(value: string, zone = 'UTC'): number | null {
  const trimmed = value.trim();
  // The two commonest forms without the format parser, which costs far more per call.
  const plain = plainDate.exec(trimmed);
  if (plain) {
    const [year, month, dayOfMonth, hour = '0', minute = '0'] = plain.slice(1).map((part) => part ?? '0');
    const parsed = DateTime.fromObject({ year: +year, month: +month, day: +dayOfMonth, hour: +hour, minute: +minute }, { zone });
    return parsed.isValid && +hour < 24 && +minute < 60 ? parsed.toMillis() : null;
  }
  const iso = DateTime.fromISO(trimmed, { zone });
  if (iso.isValid) return iso.toMillis();
  const display = displayText.exec(trimmed);
  if (display) {
    // The reservation display time: its 12-hour part must agree with the 24-hour one.
    const parsed = DateTime.fromFormat(display[1], 'yyyy-MM-dd hh:mm a', { zone, locale: 'en-US' });
    return parsed.isValid && parsed.toFormat('HH:mm') === display[2] ? parsed.toMillis() : null;
  }
  for (const form of dateForms) {
    const parsed = DateTime.fromFormat(trimmed, form, { zone, locale: 'en-US' });
    if (parsed.isValid) return parsed.toMillis();
  }
  return null;
}

/** The value rules and sorting compare: numbers, epoch milliseconds, booleans or lower-case text. */
export function comparableValue(value: unknown, type?: FieldType, zone = 'UTC'): Comparable {
  if (value === null || value === undefined || value === '') return null;
  if (Array.isArray(value)) {
    const items = value.map((item) => comparableValue(item, undefined, zone)).filter((item) => item !== null && item !== '');
    return items.length === 0 ? null : items.map(String).join(' | ');
  }
  if (typeof value === 'boolean' || typeof value === 'number') return value;
  if (isInstantObject(value)) return (value instanceof Date ? value : value.toDate()).getTime();
  if (isMap(value)) return JSON.stringify(value).toLowerCase();
  const textValue = String(value);
  if (type === 'date' || /^\d{4}-\d{2}-\d{2}/.test(textValue.trim())) {
    const ms = strictDateMillis(textValue, zone);
    if (ms !== null) return ms;
    if (type === 'date') return textValue.toLowerCase();
  }
  if (type === 'number' || decimalText.test(textValue.trim())) {
    return decimalText.test(textValue.trim()) ? Number(textValue.trim()) : textValue.toLowerCase();
  }
  return textValue.toLowerCase();
}

function compareValues(a: Comparable, b: Comparable): number {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  if (typeof a === 'boolean' && typeof b === 'boolean') return Number(a) - Number(b);
  const left = String(a);
  const right = String(b);
  return left < right ? -1 : left > right ? 1 : 0;
}

const readableNumber = (reservation: Data): number => {
  const n = Number(reservation.readableId);
  return Number.isFinite(n) ? n : 0;
};

/** A sorted copy; each reservation's comparable value is computed once. Empty values last, ties by readable id. */
export function sortReservations<T extends Data>(reservations: readonly T[], path: string, direction: 'asc' | 'desc' = 'asc', context: ReportContext = {}): T[] {
  if (!path) return [...reservations];
  const type = findField(path)?.type;
  const keyed = reservations.map((reservation) => ({
    reservation,
    key: comparableValue(resolveFieldValue(reservation, path, context), type, resolveReservationTimezone(reservation, context)),
    id: readableNumber(reservation),
  }));
  const sign = direction === 'desc' ? -1 : 1;
  keyed.sort((a, b) => {
    const aEmpty = a.key === null || a.key === '';
    const bEmpty = b.key === null || b.key === '';
    if (aEmpty !== bEmpty) return aEmpty ? 1 : -1;
    const order = aEmpty ? 0 : compareValues(a.key, b.key);
    return order !== 0 ? sign * order : a.id - b.id;
  });
  return keyed.map((entry) => entry.reservation);
}

// ---------------------------------------------------------------- rules

export interface Operator { value: string; label: string }

const op = (value: string, label: string): Operator => ({ value, label });
const emptiness = [op('empty', 'Is empty'), op('not_empty', 'Is not empty')];
const collectionOperators = [op('contains', 'Contains'), op('not_contains', 'Does not contain'), op('equals', 'Any item equals'), op('not_equals', 'No item equals'), ...emptiness];
const booleanOperators = [op('is_true', 'Is true'), op('is_false', 'Is false'), ...emptiness];
const orderedOperators = [op('equals', 'Equals'), op('not_equals', 'Does not equal'), op('gt', 'Greater than'), op('gte', 'Greater or equal'),
  op('lt', 'Less than'), op('lte', 'Less or equal'), ...emptiness];
const textOperators = [op('contains', 'Contains'), op('not_contains', 'Does not contain'), op('equals', 'Equals'), op('not_equals', 'Does not equal'),
  op('starts_with', 'Starts with'), op('ends_with', 'Ends with'), ...emptiness];

/** The operators offered for a field. */
export function operatorsFor(field: Pick<FieldMetadata, 'type' | 'collection'> | null | undefined): Operator[] {
  if (field?.collection) return collectionOperators;
  if (field?.type === 'boolean') return booleanOperators;
  if (field?.type === 'number' || field?.type === 'date') return orderedOperators;
  return textOperators;
}

const valueless = new Set(['empty', 'not_empty', 'is_true', 'is_false']);

export const rulePath = (rule: ReportRule): string => (rule.field === '__custom__' ? (rule.customField ?? '') : rule.field).trim();

const emptyValue = (value: unknown): boolean => value === null || value === undefined || value === ''
  || (Array.isArray(value) && value.every((item) => item === null || item === undefined || item === ''));

function passes(value: unknown, rule: ReportRule, meta: Pick<FieldMetadata, 'type' | 'collection'>, zone: string): boolean {
  const operator = rule.operator;
  if (operator === 'empty') return emptyValue(value);
  if (operator === 'not_empty') return !emptyValue(value);
  if (operator === 'is_true') return value === true;
  if (operator === 'is_false') return value === false;
  const wanted = comparableValue(rule.value, meta.type, zone);
  const needle = rule.value.toLowerCase();
  if (Array.isArray(value)) {
    const items = value.map((item) => comparableValue(item, meta.type, zone)).filter((item) => item !== null && item !== '');
    const contains = items.some((item) => String(item).toLowerCase().includes(needle));
    const equals = items.some((item) => item === wanted);
    if (operator === 'contains') return contains;
    if (operator === 'not_contains') return !contains;
    if (operator === 'equals') return equals;
    if (operator === 'not_equals') return !equals;
    return false;
  }
  const haystack = value === null || value === undefined ? '' : formatReportValue(value, 'csv').toLowerCase();
  const actual = comparableValue(value, meta.type, zone);
  switch (operator) {
    case 'contains': return haystack.includes(needle);
    case 'not_contains': return !haystack.includes(needle);
    case 'equals': return actual === wanted;
    case 'not_equals': return actual !== wanted;
    case 'starts_with': return haystack.startsWith(needle);
    case 'ends_with': return haystack.endsWith(needle);
    case 'gt': case 'gte': case 'lt': case 'lte': {
      if (actual === null || wanted === null) return false;
      const order = compareValues(actual, wanted);
      return operator === 'gt' ? order > 0 : operator === 'gte' ? order >= 0 : operator === 'lt' ? order < 0 : order <= 0;
    }
    default: return true;
  }
}

/** The reservations kept by the active rules (`all` or `any` of them). */
export function filterReservations<T extends Data>(
  reservations: readonly T[], rules: readonly ReportRule[], matchMode: 'all' | 'any' = 'all',
  context: ReportContext = {}, metadata: ReadonlyMap<string, Pick<FieldMetadata, 'type' | 'collection'>> | Record<string, Pick<FieldMetadata, 'type' | 'collection'>> = {},
): T[] {
  const metaOf = (path: string) => (metadata instanceof Map ? metadata.get(path) : (metadata as Record<string, Pick<FieldMetadata, 'type' | 'collection'>>)[path])
    ?? { type: 'string' as FieldType, collection: false };
  const active = rules.filter((rule) => rulePath(rule) !== '' && (valueless.has(rule.operator) || rule.value.trim() !== ''));
  if (active.length === 0) return [...reservations];
  return reservations.filter((reservation) => {
    const zone = resolveReservationTimezone(reservation, context);
    const test = (rule: ReportRule) => passes(resolveFieldValue(reservation, rulePath(rule), context), rule, metaOf(rulePath(rule)), zone);
    return matchMode === 'any' ? active.some(test) : active.every(test);
  });
}

// ---------------------------------------------------------------- discovery

function humanise(path: string): string {
  const text = path.split('.').filter(Boolean)
    .map((segment) => segment.replace(/\[\]$/, ' any item').replace(/([a-z0-9])([A-Z])/g, '$1 $2').replace(/[_-]+/g, ' '))
    .join(' / ').toLowerCase();
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function inferType(sample: unknown): FieldType {
  const value = Array.isArray(sample) ? sample.find((item) => !isBlank(item)) : sample;
  if (typeof value === 'boolean') return 'boolean';
  if (typeof value === 'number') return 'number';
  if (isInstantObject(value)) return 'date';
  if (typeof value === 'string') {
    if (/^\d{4}-\d{2}-\d{2}/.test(value.trim()) && strictDateMillis(value) !== null) return 'date';
    if (decimalText.test(value.trim())) return 'number';
  }
  return 'string';
}

function collectPaths(value: unknown, prefix: string, found: Map<string, unknown>, depth: number): void {
  if (depth > 12) return;
  if (Array.isArray(value)) {
    const path = `${prefix}[]`;
    if (!found.has(path) || isBlank(found.get(path))) found.set(path, value.length > 0 && !isMap(value[0]) ? value : undefined);
    for (const item of value) if (isMap(item)) collectPaths(item, path, found, depth + 1);
    return;
  }
  if (isMap(value) && !isInstantObject(value)) {
    for (const [key, member] of Object.entries(value)) collectPaths(member, prefix ? `${prefix}.${key}` : key, found, depth + 1);
    return;
  }
  if (prefix && (!found.has(prefix) || isBlank(found.get(prefix)))) found.set(prefix, isInstantObject(value) ? instantIso(value) : value);
}

const metadataOf = (definition: FieldDefinition, sample: unknown): FieldMetadata => ({
  path: definition.path, label: definition.label, type: definition.type, collection: definition.collection,
  derived: definition.derived, fillable: definition.fillable, parseWith: definition.parseWith, category: definition.category, sample,
});

/** Field metadata for every catalogue field and every path found in the data, derived first, then fillable, then by label. */
export function discoverFields(reservations: readonly Data[], context: ReportContext = {}, catalogue: Iterable<FieldDefinition> = allFields()): FieldMetadata[] {
  const fields = new Map<string, FieldMetadata>();
  for (const definition of catalogue) {
    let sample: unknown;
    for (const reservation of reservations) {
      const value = resolveFieldValue(reservation, definition.path, context);
      if (!emptyValue(value)) { sample = value; break; }
    }
    fields.set(definition.path, metadataOf(definition, sample));
  }
  const found = new Map<string, unknown>();
  for (const reservation of reservations) collectPaths(reservation, '', found, 0);
  for (const [path, sample] of found) {
    if (fields.has(path)) continue;
    const collection = path.includes('[]');
    fields.set(path, { path, label: humanise(path), type: inferType(sample), collection, derived: false, fillable: false, parseWith: null, sample });
  }
  return [...fields.values()].sort((a, b) => Number(b.derived) - Number(a.derived) || Number(b.fillable) - Number(a.fillable)
    || a.label.localeCompare(b.label));
}

const allFields = (): Iterable<FieldDefinition> => fieldCatalogue.values();

// ---------------------------------------------------------------- money columns

const notMoney = /count|quantity|qty|miles|longitude|latitude/i;
const money = /price|amount|paid|subtotal|tax|fee|fare|refund|cost|earning|rate/i;

/** Whether a results footer sums the column. */
export function isMoneyColumn(column: Column): boolean {
  const text = `${column.path} ${column.label}`;
  return !notMoney.test(text) && money.test(text);
}
