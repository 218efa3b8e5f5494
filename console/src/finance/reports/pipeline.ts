/** The studio's result pipeline: rules, booking source, result search, sort, page; totals and export names. */
import {
  filterReservations, formatReportValue, isMoneyColumn, operatorsFor, resolveFieldValue, rulePath, sortReservations,
  type FieldMetadata, type ReportContext, type ReportRule,
} from '@/finance/report-engine';
import { findField, type Column } from '@/finance/report-fields';
import { numberIn } from '@/finance/report-values';
import { compactDate } from './range';
import { filterBySource } from './sources';

type Data = Record<string, unknown>;

/** Columns without repeated paths (first wins); a missing label becomes the catalogue's label, else the path. */
export function dedupeColumns(columns: readonly Partial<Column>[]): Column[] {
  const seen = new Set<string>();
  const result: Column[] = [];
  for (const column of columns) {
    const path = typeof column.path === 'string' ? column.path.trim() : '';
    if (path === '' || seen.has(path)) continue;
    seen.add(path);
    const label = typeof column.label === 'string' && column.label.trim() !== '' ? column.label : (findField(path)?.label ?? path);
    result.push({ path, label });
  }
  return result;
}

let ruleCounter = 0;
export const nextRuleId = (): string => `report-rule-${++ruleCounter}`;

/** Rules with an id and an operator valid for their field (else the field's first operator). */
export function normaliseRules(rules: readonly Partial<ReportRule>[], metadata: ReadonlyMap<string, FieldMetadata>): ReportRule[] {
  return rules.map((rule) => {
    const normal: ReportRule = {
      id: typeof rule.id === 'string' && rule.id !== '' ? rule.id : nextRuleId(),
      field: typeof rule.field === 'string' ? rule.field : '',
      operator: typeof rule.operator === 'string' ? rule.operator : 'contains',
      value: typeof rule.value === 'string' ? rule.value : rule.value === undefined || rule.value === null ? '' : String(rule.value),
    };
    if (typeof rule.customField === 'string') normal.customField = rule.customField;
    const operators = operatorsFor(metadata.get(rulePath(normal)));
    if (!operators.some((operator) => operator.value === normal.operator)) normal.operator = operators[0].value;
    return normal;
  });
}

/** Rules that filter: a path and, for operators that take one, a value. */
export function activeRuleCount(rules: readonly ReportRule[]): number {
  const valueless = new Set(['empty', 'not_empty', 'is_true', 'is_false']);
  return rules.filter((rule) => rulePath(rule) !== '' && (valueless.has(rule.operator) || rule.value.trim() !== '')).length;
}

export const activeRuleText = (count: number): string => `${count} active rule${count === 1 ? '' : 's'}`;

export interface ResultOptions {
  rules: readonly ReportRule[];
  matchMode: 'all' | 'any';
  metadata: ReadonlyMap<string, FieldMetadata>;
  operator: boolean;
  sourceFilter: string;
  entityFilters: readonly string[];
  search: string;
  columns: readonly Column[];
  sortBy: string;
  sortDirection: 'asc' | 'desc';
  context: ReportContext;
}

/** Rules, then (operator) the booking source, then the result search, then the sort. */
export function resultSet<T extends Data>(reservations: readonly T[], options: ResultOptions): T[] {
  let rows = filterReservations(reservations, options.rules, options.matchMode, options.context, options.metadata);
  if (options.operator && options.sourceFilter !== 'all') rows = filterBySource(rows, options.sourceFilter, options.entityFilters);
  const needle = options.search.trim().toLowerCase();
  if (needle !== '') {
    rows = rows.filter((reservation) => options.columns
      .map((column) => formatReportValue(resolveFieldValue(reservation, column.path, options.context), 'csv'))
      .join(' ').toLowerCase().includes(needle));
  }
  return sortReservations(rows, options.sortBy, options.sortDirection, options.context);
}

/** Field metadata by path: the document catalogue, with the discovered fields laid over it. */
export function metadataByPath(catalogue: readonly FieldMetadata[], discovered: readonly FieldMetadata[]): Map<string, FieldMetadata> {
  const map = new Map<string, FieldMetadata>();
  for (const field of [...catalogue, ...discovered]) map.set(field.path, field);
  return map;
}

export interface PageSlice<T> { rows: T[]; page: number; pages: number; first: number; last: number }

/** The page (pulled back to the last one when the set shrank). */
export function pageOf<T>(rows: readonly T[], page: number, size: number): PageSlice<T> {
  const pages = Math.max(1, Math.ceil(rows.length / size));
  const current = Math.min(Math.max(1, page), pages);
  const start = (current - 1) * size;
  const slice = rows.slice(start, start + size);
  return { rows: slice, page: current, pages, first: slice.length === 0 ? 0 : start + 1, last: start + slice.length };
}

export const pageSummary = (slice: PageSlice<unknown>, total: number): string =>
  (total === 0 ? '0 rows' : `${slice.first}–${slice.last} of ${total}`);

/**
 * The footer: each money column's sum over the whole set in cents (list items summed, non-numbers 0), with
 * two decimals; "Total" under a first column that is not money. Null when no column is money.
 */
export function totalsRow(rows: readonly Data[], columns: readonly Column[], context: ReportContext): string[] | null {
  const money = columns.map((column) => isMoneyColumn(column));
  if (!money.some(Boolean)) return null;
  const cents = columns.map(() => 0);
  for (const reservation of rows) {
    columns.forEach((column, index) => {
      if (!money[index]) return;
      const value = resolveFieldValue(reservation, column.path, context);
      for (const item of Array.isArray(value) ? value : [value]) cents[index] += Math.round((numberIn(item) ?? 0) * 100);
    });
  }
  return columns.map((_, index) => (money[index] ? (cents[index] / 100).toFixed(2) : index === 0 ? 'Total' : ''));
}

export const tlcPresetId = 'builtin:tlc-report';

/** "tlc-trip-records-YYYYMMDD-YYYYMMDD.csv" with the TLC preset, else "reservations-report-…". */
export function exportName(presetId: string, from: string, to: string, extension: 'csv' | 'pdf'): string {
  const stem = presetId === tlcPresetId ? 'tlc-trip-records' : 'reservations-report';
  return `${stem}-${compactDate(from)}-${compactDate(to)}.${extension}`;
}

/** "{from} to {to} ({zone}) · Rows {n} · Generated {short US date and time}". */
export function pdfSubtitle(from: string, to: string, zone: string, rows: number, now: Date = new Date()): string {
  const generated = new Intl.DateTimeFormat('en-US', { dateStyle: 'short', timeStyle: 'short' }).format(now);
  return `${from} to ${to} (${zone}) · Rows ${rows} · Generated ${generated}`;
}

/** Moves the dragged column onto the target's position. */
export function moveColumn<T>(columns: readonly T[], from: number, to: number): T[] {
  if (from === to || from < 0 || to < 0 || from >= columns.length || to >= columns.length) return [...columns];
  const next = [...columns];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

/** Header click: a new column sorts ascending, the sorted one flips. */
export function nextSort(current: { sortBy: string; sortDirection: 'asc' | 'desc' }, path: string): { sortBy: string; sortDirection: 'asc' | 'desc' } {
  if (current.sortBy === path) return { sortBy: path, sortDirection: current.sortDirection === 'asc' ? 'desc' : 'asc' };
  return { sortBy: path, sortDirection: 'asc' };
}
