/** Report presets: the two built in, the saved ones (`users/{uid}/reports`), their order, saving and loading. */
import { tlcColumns } from '@/finance/tlc-fields';
import type { ReportRule } from '@/finance/report-engine';
import type { Column } from '@/finance/report-fields';
import { createdAtMillis } from './runs';
import { dedupeColumns, tlcPresetId } from './pipeline';

type Data = Record<string, unknown>;

export interface PresetConfig {
  datePreset: string;
  dateRange: { from: number | null; to: number | null };
  filterMode: 'all' | 'any';
  sourceFilter: string;
  sourceEntityFilters: string[];
  rules: Omit<ReportRule, 'id'>[];
  columns: Column[];
  sortBy: string;
  sortDirection: 'asc' | 'desc';
  resultSearch: string;
  pageSize: number;
}

export interface ReportPreset {
  id: string;
  name: string;
  builtIn: boolean;
  keepsDateRange: boolean;
  infoKorvaneOnly: boolean;
  config: Partial<PresetConfig>;
  updatedAt?: unknown;
}

export const operatorPresetId = 'builtin:korvane-operations-report';

const builtInConfig = (columns: Column[]): Partial<PresetConfig> => ({
  filterMode: 'all', sourceFilter: 'all', sourceEntityFilters: [], rules: [], columns,
  sortBy: 'day', sortDirection: 'asc', resultSearch: '', pageSize: 25,
});

const tlcPresetColumns = (): Column[] => tlcColumns.map(({ path, label }) => ({ path, label }));

export const builtInPresets: readonly ReportPreset[] = [
  { id: tlcPresetId, name: 'TLC Trip Records', builtIn: true, keepsDateRange: true, infoKorvaneOnly: false, config: builtInConfig(tlcPresetColumns()) },
  {
    id: operatorPresetId, name: 'Black car fund audit', builtIn: true, keepsDateRange: true, infoKorvaneOnly: true,
    config: builtInConfig([...tlcPresetColumns(),
      { path: 'report.price', label: 'Total amount' },
      { path: 'transactions[].amount', label: 'Transaction amount' },
      { path: 'report.transactionIds', label: 'Transaction ID' },
      { path: 'transactions[].datetime', label: 'Transaction date and time' }]),
  },
];

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);

/** A stored preset document as a preset. */
export function savedPreset(id: string, data: Data): ReportPreset {
  return {
    id, name: typeof data.name === 'string' ? data.name : '', builtIn: false, keepsDateRange: false, infoKorvaneOnly: false,
    config: isMap(data.config) ? (data.config as Partial<PresetConfig>) : {}, updatedAt: data.updatedAt,
  };
}

/** The TLC preset, the operator's preset (operator only), then the saved ones newest first, then by name. */
export function presetList(saved: readonly ReportPreset[], operator: boolean): ReportPreset[] {
  const time = (preset: ReportPreset) => createdAtMillis(preset.updatedAt) ?? 0;
  const ordered = [...saved].sort((a, b) => time(b) - time(a) || a.name.localeCompare(b.name));
  return [...builtInPresets.filter((preset) => operator || !preset.infoKorvaneOnly), ...ordered];
}

export const presetName = (name: string): string => name.trim().slice(0, 90);

export interface StudioState {
  datePreset: string;
  from: string;
  to: string;
  filterMode: 'all' | 'any';
  sourceFilter: string;
  sourceEntityFilters: string[];
  rules: ReportRule[];
  columns: Column[];
  sortBy: string;
  sortDirection: 'asc' | 'desc';
  resultSearch: string;
  pageSize: number;
}

/** The stored config of the current state; the range in milliseconds from the current bounds, else null. */
export function configOf(state: StudioState, bounds: { from: number; to: number } | null): PresetConfig {
  return {
    datePreset: state.datePreset,
    dateRange: { from: bounds ? bounds.from * 1000 : null, to: bounds ? bounds.to * 1000 : null },
    filterMode: state.filterMode,
    sourceFilter: state.sourceFilter,
    sourceEntityFilters: [...state.sourceEntityFilters],
    rules: state.rules.map(({ field, customField, operator, value }) => ({ field, ...(customField !== undefined ? { customField } : {}), operator, value })),
    columns: state.columns.map(({ path, label }) => ({ path, label })),
    sortBy: state.sortBy,
    sortDirection: state.sortDirection,
    resultSearch: state.resultSearch,
    pageSize: state.pageSize,
  };
}

const pageSizes = [25, 50, 100, 250];

/**
 * The state a preset sets, or null when an operator-only preset is chosen without the operator account.
 * A preset that keeps the date range leaves the dates alone; otherwise its stored range gives the dates.
 */
export function applyPreset(preset: ReportPreset, current: StudioState, operator: boolean,
  dateOf: (ms: number) => string): StudioState | null {
  if (preset.infoKorvaneOnly && !operator) return null;
  const config = preset.config;
  const next: StudioState = { ...current };
  if (!preset.keepsDateRange) {
    next.datePreset = typeof config.datePreset === 'string' && config.datePreset !== '' ? config.datePreset : 'custom';
    const range: Data = isMap(config.dateRange) ? config.dateRange : {};
    if (typeof range.from === 'number') next.from = dateOf(range.from);
    if (typeof range.to === 'number') next.to = dateOf(range.to);
  }
  next.filterMode = config.filterMode === 'any' ? 'any' : 'all';
  next.sourceFilter = typeof config.sourceFilter === 'string' && config.sourceFilter !== '' ? config.sourceFilter : 'all';
  next.sourceEntityFilters = Array.isArray(config.sourceEntityFilters) ? config.sourceEntityFilters.map(String) : [];
  next.rules = (Array.isArray(config.rules) ? config.rules : []) as ReportRule[];
  next.columns = dedupeColumns(Array.isArray(config.columns) ? config.columns : []);
  next.sortBy = typeof config.sortBy === 'string' && config.sortBy !== '' ? config.sortBy : 'day';
  next.sortDirection = config.sortDirection === 'desc' ? 'desc' : 'asc';
  next.resultSearch = typeof config.resultSearch === 'string' ? config.resultSearch : '';
  next.pageSize = pageSizes.includes(Number(config.pageSize)) ? Number(config.pageSize) : 25;
  return next;
}

export const pageSizeChoices = pageSizes;
