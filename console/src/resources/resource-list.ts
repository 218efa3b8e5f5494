/** Rules of the resource list: search, chips, switches and drag renumbering. */
import { getByPath, resourceLabel, type ResourceRecord } from './resource-repository';
import type { FieldDefinition, ResourceDefinition } from './resources';

export const adjustmentResources: ReadonlySet<string> = new Set(['overrides', 'taxes', 'bonuses']);

export function isSortable(definition: Pick<ResourceDefinition, 'orderBy' | 'fields'>): boolean {
  return definition.orderBy === 'order' && definition.fields.some((f) => f.key === 'order');
}

/**
 * Lower-cased JSON text of each record, built once per snapshot so that a keystroke only scans
 * text. Keyed by the record object: a snapshot's unchanged records keep their entry.
 */
export function createSearchIndex() {
  let texts = new WeakMap<object, string>();
  return {
    text(record: ResourceRecord): string {
      let text = texts.get(record);
      if (text === undefined) {
        text = JSON.stringify(record).toLowerCase();
        texts.set(record, text);
      }
      return text;
    },
    clear(): void {
      texts = new WeakMap();
    },
  };
}

export function filterRecords(
  records: readonly ResourceRecord[],
  term: string,
  textOf: (record: ResourceRecord) => string = (r) => JSON.stringify(r).toLowerCase(),
): ResourceRecord[] {
  const needle = term.trim().toLowerCase();
  if (!needle) return [...records];
  return records.filter((record) => textOf(record).includes(needle));
}

export type MethodChip = 'percentage' | 'fixed';

export function methodChip(record: Record<string, unknown>): MethodChip | null {
  const raw = record.type ?? record.method;
  const text = typeof raw === 'string' ? raw.trim().toLowerCase() : '';
  if (['percentage', 'percent', '%'].includes(text)) return 'percentage';
  if (['fixed', 'flat', 'amount'].includes(text)) return 'fixed';
  return null;
}

function identifies(value: unknown): boolean {
  if (value === null || value === undefined) return false;
  if (typeof value === 'object' && !Array.isArray(value)) {
    const o = value as Record<string, unknown>;
    return [o.id, o.uid, o.code, o.name].some((v) => v !== null && v !== undefined && String(v) !== '');
  }
  if (Array.isArray(value)) return value.length > 0;
  return String(value) !== '';
}

export function isGeofenced(record: Record<string, unknown>): boolean {
  const flag = 'geofenced' in record ? record.geofenced : record.useGeofence;
  if (flag === false || flag === 0 || flag === 'false' || flag === '0') return false;
  if (flag === true || flag === 1 || flag === 'true' || flag === '1') return true;
  if ('geofenced' in record || 'useGeofence' in record) return false;
  for (const key of ['fence', 'geofenceId', 'fenceId', 'geofence']) {
    if (key in record) return identifies(record[key]);
  }
  return false;
}

export function isEnabled(record: Record<string, unknown>): boolean {
  const v = record.enabled;
  return v === true || v === 1 || v === 'true' || v === '1';
}

export function thumbnail(record: Record<string, unknown>, definition: Pick<ResourceDefinition, 'imageFields'>): string {
  for (const key of definition.imageFields ?? []) {
    const value = getByPath(record, key);
    if (typeof value === 'string' && value.trim()) return value.trim();
    if (value && typeof value === 'object') {
      for (const inner of ['url', 'src', 'downloadURL']) {
        const candidate = (value as Record<string, unknown>)[inner];
        if (typeof candidate === 'string' && candidate.trim()) return candidate.trim();
      }
    }
  }
  return '';
}

/** A stored reference value's identity: an object stands for its `id`, `uid`, `code` or `name`. */
export function referenceId(value: unknown): string {
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    const o = value as Record<string, unknown>;
    for (const key of ['id', 'uid', 'code', 'name']) {
      const v = o[key];
      if (v !== null && v !== undefined && String(v) !== '') return String(v);
    }
    return '';
  }
  return value === null || value === undefined ? '' : String(value);
}

function optionLabel(option: Record<string, unknown>, field: FieldDefinition): string {
  const labelFields = field.optionSource?.labelFields?.length ? field.optionSource.labelFields : ['name', 'type'];
  return resourceLabel(option, labelFields);
}

function isEmpty(value: unknown): boolean {
  return value === null || value === undefined || value === '' || (Array.isArray(value) && value.length === 0);
}

/**
 * Subtitle chips of a row. `options` holds the loaded options of each reference subtitle field
 * (absent or empty while they are still loading).
 */
export function subtitleChips(
  record: Record<string, unknown>,
  definition: Pick<ResourceDefinition, 'key' | 'subtitleFields' | 'fields'>,
  options: Readonly<Record<string, readonly Record<string, unknown>[] | undefined>>,
  loaded: Readonly<Record<string, boolean>> = {},
): string[] {
  const chips: string[] = [];
  const withMethod = adjustmentResources.has(definition.key) && methodChip(record) !== null;
  for (const key of definition.subtitleFields) {
    if (withMethod && (key === 'type' || key === 'method')) continue;
    const value = getByPath(record, key);
    if (isEmpty(value)) continue;
    const field = definition.fields.find((f) => f.key === key);
    let text: string;
    if (field && (field.type === 'reference' || field.type === 'multi-reference') && field.optionSource) {
      const list = options[key] ?? [];
      const valueField = field.optionSource.valueField;
      const names: string[] = [];
      for (const item of Array.isArray(value) ? value : [value]) {
        const id = referenceId(item);
        const match = list.find((o) => String(valueField ? getByPath(o, valueField, '') : o.id) === id);
        if (match) names.push(optionLabel(match, field));
        else if (item && typeof item === 'object') {
          const o = item as Record<string, unknown>;
          const own = o.name ?? o.type ?? o.label;
          names.push(own ? String(own) : `Unknown ${field.label.toLowerCase()}`);
        } else if (list.length > 0 || loaded[key]) names.push(`Unknown ${field.label.toLowerCase()}`);
        else names.push(`Loading ${field.label.toLowerCase()}…`);
      }
      text = names.join(', ');
    } else if (Array.isArray(value)) {
      text = value.map((v) => (v && typeof v === 'object' ? referenceId(v) : String(v))).join(', ');
    } else if (typeof value === 'object') {
      const o = value as Record<string, unknown>;
      text = String(o.name ?? o.type ?? '');
    } else {
      text = String(value);
    }
    if (text && !chips.includes(text)) chips.push(text);
  }
  return chips;
}

/**
 * Moves the dragged record to the target's place in the full list and renumbers every `order`
 * from 1. Answers the new list (new objects only where `order` changed).
 */
export function moveRecord(records: readonly ResourceRecord[], draggedId: string, targetId: string): ResourceRecord[] {
  const from = records.findIndex((r) => r.id === draggedId);
  const to = records.findIndex((r) => r.id === targetId);
  if (from < 0 || to < 0 || from === to) return [...records];
  const next = [...records];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next.map((record, i) => (record.order === i + 1 ? record : { ...record, order: i + 1 }));
}

export function sameSequence(a: readonly { id: string }[], b: readonly { id: string }[]): boolean {
  return a.length === b.length && a.every((r, i) => r.id === b[i].id);
}
