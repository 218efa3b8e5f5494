/**
 * The list's columns: which exist, their order and visibility as the
 * administrator arranged them, how that arrangement is stored (and read back
 * from the two stored forms), the grid template, and where the chooser panel sits.
 */

export const columnDefinitions = [
  { key: 'id', label: 'ID', maxWidth: 96 },
  { key: 'reservation', label: 'Pickup', maxWidth: 230 },
  { key: 'total', label: 'Price', maxWidth: 140 },
  { key: 'statuses', label: 'Reservation status', maxWidth: 180 },
  { key: 'tripStatus', label: 'Trip status', maxWidth: 180 },
  { key: 'assignment', label: 'Assignment', maxWidth: 360 },
  { key: 'company', label: 'Company / service', maxWidth: 220 },
  { key: 'route', label: 'PU / ST / DO', maxWidth: 380 },
  { key: 'passenger', label: 'Passenger / client', maxWidth: 240 },
  { key: 'vehicle', label: 'Vehicle / job', maxWidth: 220 },
  { key: 'driver', label: 'Driver', maxWidth: 200 },
  { key: 'flight', label: 'Flight schedule', maxWidth: 240 },
  { key: 'payment', label: 'Payment status', maxWidth: 180 },
] as const;

export type ColumnKey = (typeof columnDefinitions)[number]['key'];

export const columnKeys: readonly ColumnKey[] = columnDefinitions.map((column) => column.key);
export const defaultVisibleColumns: readonly ColumnKey[] = ['id', 'reservation', 'total', 'statuses', 'tripStatus', 'assignment'];

export const columnsStorageKey = 'tessaro-reservation-columns-v3';
export const legacyColumnsStorageKey = 'tessaro-reservation-columns-v2';

export interface ColumnLayout {
  /** Every column, in display order. */
  order: ColumnKey[];
  visible: ColumnKey[];
}

const isColumnKey = (value: unknown): value is ColumnKey => typeof value === 'string' && (columnKeys as readonly string[]).includes(value);

export function defaultColumnLayout(): ColumnLayout {
  return { order: [...columnKeys], visible: [...defaultVisibleColumns] };
}

function withRest(keys: ColumnKey[]): ColumnKey[] {
  return [...keys, ...columnKeys.filter((key) => !keys.includes(key))];
}

function fromCurrent(entries: unknown[]): ColumnLayout {
  const kept: ColumnKey[] = [];
  const visible: ColumnKey[] = [];
  for (const entry of entries) {
    if (entry === null || typeof entry !== 'object' || Array.isArray(entry)) continue;
    const { key, visible: shown } = entry as { key?: unknown; visible?: unknown };
    if (!isColumnKey(key) || kept.includes(key)) continue;
    kept.push(key);
    if (shown !== false) visible.push(key);
  }
  let order = withRest(kept);
  if (!kept.includes('id')) {
    // The number is how a row is named; a list saved without it still gets it, beside the pickup.
    order = order.filter((key) => key !== 'id');
    const at = order.indexOf('reservation');
    order.splice(at < 0 ? 0 : at, 0, 'id');
    visible.unshift('id');
  }
  if (visible.length === 0) visible.push(order[0]);
  return { order, visible };
}

function fromLegacy(keys: unknown[]): ColumnLayout {
  const visible: ColumnKey[] = [];
  for (const key of keys) if (isColumnKey(key) && !visible.includes(key)) visible.push(key);
  if (!visible.includes('id')) visible.unshift('id');
  return { order: withRest(visible), visible };
}

function parse(text: string | null): { ok: boolean; value: unknown } {
  if (text === null) return { ok: true, value: null };
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false, value: null };
  }
}

/** The arrangement from the stored texts (current form first, then the older list of keys); defaults otherwise. */
export function readColumnLayout(currentText: string | null, legacyText: string | null): ColumnLayout {
  const current = parse(currentText);
  if (!current.ok) return defaultColumnLayout();
  if (Array.isArray(current.value)) return fromCurrent(current.value);
  const legacy = parse(legacyText);
  if (legacy.ok && Array.isArray(legacy.value)) return fromLegacy(legacy.value);
  return defaultColumnLayout();
}

export function columnLayoutText(layout: ColumnLayout): string {
  return JSON.stringify(layout.order.map((key) => ({ key, visible: layout.visible.includes(key) })));
}

/** Visible columns in display order. */
export function shownColumns(layout: ColumnLayout): ColumnKey[] {
  return layout.order.filter((key) => layout.visible.includes(key));
}

export function columnLabel(key: ColumnKey): string {
  return columnDefinitions.find((column) => column.key === key)?.label ?? key;
}

export function gridTemplate(keys: readonly ColumnKey[]): string {
  const widths = keys.map((key) => `fit-content(${columnDefinitions.find((column) => column.key === key)?.maxWidth ?? 200}px)`);
  return ['fit-content(44px)', ...widths, 'fit-content(180px)', 'minmax(0,1fr)'].join(' ');
}

/** Shows or hides a column; the last visible one stays (the same layout comes back). */
export function toggleColumn(layout: ColumnLayout, key: ColumnKey): ColumnLayout {
  if (layout.visible.includes(key)) {
    if (layout.visible.length <= 1) return layout;
    return { order: layout.order, visible: layout.visible.filter((shown) => shown !== key) };
  }
  return { order: layout.order, visible: [...layout.visible, key] };
}

/** Moves a column to a position of the order. */
export function moveColumn(layout: ColumnLayout, key: ColumnKey, toIndex: number): ColumnLayout {
  const from = layout.order.indexOf(key);
  if (from < 0) return layout;
  const target = Math.max(0, Math.min(layout.order.length - 1, toIndex));
  if (target === from) return layout;
  const order = layout.order.filter((other) => other !== key);
  order.splice(target, 0, key);
  return { order, visible: layout.visible };
}

export interface ChooserGeometry {
  width: number;
  left: number;
  top: number;
  maxHeight: number;
}

/** The chooser under its button: right-aligned with it, kept 12 px inside the window. */
export function chooserGeometry(button: { right: number; bottom: number }, windowWidth: number, windowHeight: number): ChooserGeometry {
  const width = Math.min(920, windowWidth - 24);
  const left = Math.min(Math.max(button.right - width, 12), windowWidth - width - 12);
  const top = button.bottom + 8;
  return { width, left, top, maxHeight: Math.max(220, windowHeight - top - 12) };
}
