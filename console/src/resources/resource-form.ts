/**
 * Rules of the resource editor that need no screen: form initialisation, visible and required
 * fields, per-resource rules, date conversion in a profile's zone, the save payload and the
 * delete dialog's texts.
 */
import { deepCopy, getByPath, parseGeofencePath, type FormValues, type LatLng, type ResourceRecord } from './resource-repository';
import { referenceId } from './resource-list';
import type { FieldCondition, FieldDefinition, ResourceDefinition } from './resources';

// ---------------------------------------------------------------- values

const datePattern = /^\d{4}-\d{2}-\d{2}$/;

function isTimestampLike(value: unknown): value is { toDate(): Date } {
  return !!value && typeof value === 'object' && typeof (value as { toDate?: unknown }).toDate === 'function';
}

/** An instant from a stored date value, or null. Numbers below 1e10 are seconds, else milliseconds. */
export function instantOf(value: unknown): Date | null {
  let date: Date | null = null;
  if (isTimestampLike(value)) date = value.toDate();
  else if (value && typeof value === 'object' && typeof (value as { seconds?: unknown }).seconds === 'number')
    date = new Date((value as { seconds: number }).seconds * 1000);
  else if (typeof value === 'number') date = new Date(value < 1e10 ? value * 1000 : value);
  else if (typeof value === 'string' && value.trim() !== '') date = new Date(value);
  return date && Number.isFinite(date.getTime()) ? date : null;
}

/** "YYYY-MM-DD" of the instant in the zone (UTC by default). */
export function dateInZone(date: Date, timeZone = 'UTC'): string {
  const parts = new Intl.DateTimeFormat('en-CA', { timeZone, year: 'numeric', month: '2-digit', day: '2-digit' }).formatToParts(date);
  const get = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  return `${get('year')}-${get('month')}-${get('day')}`;
}

export function calendarDate(value: unknown, timeZone?: string): string {
  if (typeof value === 'string' && datePattern.test(value)) return value;
  const instant = instantOf(value);
  if (!instant) return '';
  try {
    return dateInZone(instant, timeZone || 'UTC');
  } catch {
    return dateInZone(instant, 'UTC');
  }
}

export function weekdayList(value: unknown): number[] {
  const items = Array.isArray(value) ? value : typeof value === 'string' ? value.split(',') : [];
  const days = new Set<number>();
  for (const item of items) {
    if (item === null || item === undefined || String(item).trim() === '') continue;
    const n = Number(typeof item === 'string' ? item.trim() : item);
    if (Number.isInteger(n) && n >= 0 && n <= 6) days.add(n);
  }
  return [...days].sort((a, b) => a - b);
}

export function currencyList(value: unknown): string[] {
  const items = Array.isArray(value) ? value : String(value ?? 'USD').split(',');
  return items.map((c) => String(c ?? '').trim().toUpperCase()).filter((c) => c !== '');
}

export const gatewayCurrencies: Readonly<Record<string, readonly string[]>> = {
  Stripe: ['AUD', 'BRL', 'CAD', 'CHF', 'CZK', 'DKK', 'EUR', 'GBP', 'HKD', 'HUF', 'INR', 'JPY', 'MXN', 'MYR', 'NOK', 'NZD', 'PLN', 'SEK', 'SGD', 'THB', 'USD'],
  'Paypal PayFlow Pro': ['AUD', 'CAD', 'EUR', 'GBP', 'JPY', 'USD'],
};

export function currenciesFor(gateway: unknown): readonly string[] {
  return gatewayCurrencies[String(gateway ?? '')] ?? ['USD'];
}

/** The chosen currencies the gateway supports, without duplicates; "USD" when none remain. */
export function reduceCurrencies(chosen: unknown, gateway: unknown): string[] {
  const supported = currenciesFor(gateway);
  const kept = [...new Set(currencyList(chosen))].filter((c) => supported.includes(c));
  return kept.length > 0 ? kept : ['USD'];
}

// ---------------------------------------------------------------- polygons as the editor reads them

function pointOf(value: unknown): LatLng | null {
  if (!value || typeof value !== 'object') return null;
  const p = value as Record<string, unknown>;
  const lat = Number(p.lat ?? p.latitude);
  const lng = Number(p.lng ?? p.longitude);
  const present = (p.lat ?? p.latitude) !== null && (p.lat ?? p.latitude) !== undefined && (p.lng ?? p.longitude) !== null && (p.lng ?? p.longitude) !== undefined;
  return present && Number.isFinite(lat) && Number.isFinite(lng) ? { lat, lng } : null;
}

function ringsOf(value: unknown): unknown[][] {
  if (Array.isArray(value)) {
    if (value.length === 0) return [];
    const first = value[0];
    if (Array.isArray(first)) return value.map((r) => (Array.isArray(r) ? r : []));
    if (first && typeof first === 'object' && Array.isArray((first as { points?: unknown }).points))
      return value.map((r) => ((r as { points?: unknown })?.points as unknown[]) ?? []);
    return [value];
  }
  if (value && typeof value === 'object') {
    const map = value as Record<string, unknown>;
    if (Array.isArray(map.points)) return [map.points];
    return Object.values(map).flatMap((inner) => ringsOf(Array.isArray(inner) ? [inner] : inner && typeof inner === 'object' && Array.isArray((inner as { points?: unknown }).points) ? [(inner as { points: unknown[] }).points] : []));
  }
  return [];
}

const nonEmpty = (value: unknown) =>
  (Array.isArray(value) && value.length > 0) || (!!value && typeof value === 'object' && !Array.isArray(value) && Object.keys(value).length > 0);

/** A stored record's polygons: `paths` when it holds any, else `path`. */
export function readPolygons(record: Record<string, unknown> | null | undefined): LatLng[][] {
  if (!record) return [];
  const source = nonEmpty(record.paths) ? record.paths : record.path;
  return ringsOf(source)
    .map((ring) => (Array.isArray(ring) ? ring : []).map(pointOf).filter((p): p is LatLng => p !== null))
    .filter((ring) => ring.length > 0);
}

/**
 * The geofence text area's value: one ring as "lat,lng;…". A record with several rings is not
 * editable as text; its polygons pass to the save unchanged.
 */
export function geofenceFormValue(polygons: LatLng[][]): string | LatLng[][] {
  if (polygons.length > 1) return polygons;
  return (polygons[0] ?? []).map((p) => `${p.lat},${p.lng}`).join(';');
}

// ---------------------------------------------------------------- initialisation

function profileZone(record: Record<string, unknown> | null): string {
  if (!record) return '';
  const profiles = record.companyProfiles;
  const first = Array.isArray(profiles) ? profiles[0] : undefined;
  const zone = (first && typeof first === 'object' ? (first as Record<string, unknown>).timeZone : undefined) ??
    (record.companyProfile && typeof record.companyProfile === 'object' ? (record.companyProfile as Record<string, unknown>).timeZone : undefined);
  return typeof zone === 'string' ? zone : '';
}

function convertByType(field: FieldDefinition, value: unknown): unknown {
  if (value === null || value === undefined) return field.type === 'boolean' ? false : '';
  switch (field.type) {
    case 'boolean':
      return value === true;
    case 'date':
      return calendarDate(value);
    case 'multi-reference':
      return (Array.isArray(value) ? value : [value]).map(referenceId).filter((id) => id !== '');
    default:
      break;
  }
  if (Array.isArray(value)) {
    if (field.type === 'array' && value.some((v) => v && typeof v === 'object')) return value.map((v) => deepCopy(v));
    return value.map((v) => (v && typeof v === 'object' ? referenceId(v) : String(v))).join(', ');
  }
  if (typeof value === 'object' && !(value instanceof Date) && !isTimestampLike(value)) {
    const o = value as Record<string, unknown>;
    return o.id ?? o.name ?? '';
  }
  return value;
}

export function initialFormValues(
  definition: Pick<ResourceDefinition, 'key' | 'fields' | 'defaults'>,
  record: Record<string, unknown> | null,
): FormValues {
  const values: FormValues = {};
  const source = record ?? (definition.defaults as Record<string, unknown>);
  for (const field of definition.fields) {
    if (field.virtual === 'geofencePath') {
      values[field.key] = geofenceFormValue(readPolygons(source));
      continue;
    }
    if (field.key === 'pictures') {
      const list = Array.isArray(source.pictures) ? source.pictures.filter((p) => typeof p === 'string' && p.trim() !== '') : [];
      const single = source.picture ?? source.image;
      values[field.key] = list.length > 0 ? list : typeof single === 'string' && single ? [single] : [];
      continue;
    }
    if (definition.key === 'merchantAccounts' && field.key === 'supportedCurrencies') {
      values[field.key] = currencyList(getByPath(source, field.key, 'USD'));
      continue;
    }
    if (definition.key === 'overrides' && field.key === 'repeatEvery') {
      values[field.key] = weekdayList(getByPath(source, field.key));
      continue;
    }
    // Secrets are never prefilled: a stored one is only reported by its markers.
    if (field.type === 'password') {
      values[field.key] = '';
      continue;
    }
    let value = getByPath(source, field.key);
    if (value === undefined || value === null) value = getByPath(definition.defaults, field.key);
    if (value === undefined) value = '';
    if (definition.key === 'overrides' && field.type === 'date' && typeof value === 'number') {
      values[field.key] = calendarDate(value, profileZone(record) || undefined);
      continue;
    }
    values[field.key] = convertByType(field, value);
  }
  return values;
}

// ---------------------------------------------------------------- visibility and requirement

export function conditionHolds(condition: FieldCondition, values: FormValues): boolean {
  const value = values[condition.field];
  if ('notEmpty' in condition) return value !== null && value !== undefined && value !== '';
  return value === condition.equals;
}

export function isVisible(field: FieldDefinition, values: FormValues): boolean {
  return !field.hidden && (field.visibleWhen ?? []).every((c) => conditionHolds(c, values));
}

/** Candidate fields: every visible field except `order` (ordering is by numbering and dragging). */
export function candidateFields(definition: Pick<ResourceDefinition, 'fields'>, values: FormValues): FieldDefinition[] {
  return definition.fields.filter((f) => f.key !== 'order' && isVisible(f, values));
}

const geofenceTail = ['geofenced', 'geofenceType', 'fence'];

export function drawnFields(definition: Pick<ResourceDefinition, 'key' | 'fields'>, values: FormValues): FieldDefinition[] {
  const candidates = candidateFields(definition, values);
  switch (definition.key) {
    case 'companyProfiles':
    case 'overrides':
      return [];
    case 'vehicleTypes':
      return candidates.filter((f) => f.key !== 'pictures');
    case 'fleet':
      return candidates.filter((f) => ['name', 'description', 'base', 'passengers', 'luggage', 'visible'].includes(f.key) || f.key.startsWith('mainInfo.'));
    case 'taxes':
    case 'bonuses': {
      const rest = candidates.filter((f) => !geofenceTail.includes(f.key));
      const tail = geofenceTail.map((k) => candidates.find((f) => f.key === k)).filter((f): f is FieldDefinition => !!f);
      return [...rest, ...tail];
    }
    case 'communities':
      return candidates.filter((f) => f.key !== 'dispatchers');
    default:
      return candidates;
  }
}

export const overrideInfoKeys = ['companyProfiles', 'name', 'code', 'type', 'value', 'vehicleTypes', 'serviceTypes', 'enabled', 'geofenced', 'geofenceType', 'fence'];
export const overrideScheduleKeys = ['startDatetime', 'endDatetime', 'repeatEvery'];

export function storedSecretInfo(record: Record<string, unknown> | null): { stored: boolean; last4: string } {
  if (!record) return { stored: false, last4: '' };
  const has = (path: string) => {
    const v = getByPath(record, path);
    return v !== undefined && v !== null && v !== false && v !== '';
  };
  const stored = ['hasSecret', 'secretRef', 'secretName', 'secretLast4', 'secretMetadata.last4', 'widgetValidation.hasSecret', 'secret'].some(has);
  const last4 = String(getByPath(record, 'secretLast4') ?? getByPath(record, 'secretMetadata.last4') ?? getByPath(record, 'widgetValidation.secretLast4') ?? '');
  return { stored, last4 };
}

/** A PayFlow password is stored when the record says so; the password itself never reaches the console. */
export function storedPassword(record: Record<string, unknown> | null): boolean {
  return !!record && (record.hasPassword === true || getByPath(record, 'credentials.hasPassword') === true);
}

export function isRequired(definition: Pick<ResourceDefinition, 'key'>, field: FieldDefinition, values: FormValues, record: Record<string, unknown> | null): boolean {
  if (definition.key === 'merchantAccounts' && field.key === 'secret') {
    return values.gateway === 'Stripe' && !storedSecretInfo(record).stored;
  }
  if (definition.key === 'merchantAccounts' && field.key === 'credentials.password') {
    return values.gateway === 'Paypal PayFlow Pro' && !storedPassword(record);
  }
  return field.required === true || (!!field.requiredWhen && field.requiredWhen.length > 0 && field.requiredWhen.every((c) => conditionHolds(c, values)));
}

export function isMissing(value: unknown): boolean {
  if (Array.isArray(value)) return value.length === 0;
  if (value === null || value === undefined) return true;
  if (typeof value === 'object') return false;
  return String(value).trim() === '';
}

export function missingFields(
  definition: Pick<ResourceDefinition, 'key' | 'fields'>,
  values: FormValues,
  record: Record<string, unknown> | null,
): FieldDefinition[] {
  return candidateFields(definition, values).filter((f) => isRequired(definition, f, values, record) && isMissing(values[f.key]));
}

export function fieldLabel(definition: Pick<ResourceDefinition, 'key'>, field: FieldDefinition, record: Record<string, unknown> | null): string {
  if (definition.key === 'merchantAccounts' && field.key === 'secret' && storedSecretInfo(record).stored) return 'Replace secret key';
  if (field.key === 'repeatEvery') return 'Days of week';
  return field.label;
}

/** First failure of the generic checks, with the keys to mark; null when the form may be saved. */
export function validateForm(
  definition: Pick<ResourceDefinition, 'key' | 'fields'>,
  values: FormValues,
  record: Record<string, unknown> | null,
): { message: string; invalid: string[] } | null {
  const missing = missingFields(definition, values, record);
  if (missing.length > 0) {
    return { message: `Complete: ${missing.map((f) => fieldLabel(definition, f, record)).join(', ')}.`, invalid: missing.map((f) => f.key) };
  }
  if (definition.key === 'serviceTypes' && values.type === 'Hourly') {
    const hours = Number(values.hourlyMinHours);
    if (!(values.hourlyMinHours !== '' && values.hourlyMinHours !== null && Number.isFinite(hours) && hours > 0)) {
      return { message: 'Minimum hours must be greater than zero for an hourly service.', invalid: ['hourlyMinHours'] };
    }
  }
  if (definition.key === 'geofences') {
    const geofence = definition.fields.find((f) => f.virtual === 'geofencePath');
    if (geofence) {
      try {
        parseGeofencePath(values[geofence.key]);
      } catch (failure) {
        return { message: (failure as Error).message, invalid: [geofence.key] };
      }
    }
  }
  return null;
}

// ---------------------------------------------------------------- per-resource rules

/** A service type's `type` and minimum hours follow its chosen job type. */
export function applyJobType(values: FormValues, jobTypes: readonly ResourceRecord[]): FormValues {
  const chosen = jobTypes.find((j) => j.id === values.jobType);
  if (!chosen) return values;
  const type = chosen.type ?? '';
  const next: FormValues = { ...values, type };
  if (type === 'Hourly') {
    const hours = Number(values.hourlyMinHours);
    if (!(values.hourlyMinHours !== '' && values.hourlyMinHours !== null && Number.isFinite(hours) && hours > 0)) next.hourlyMinHours = 1;
  } else {
    next.hourlyMinHours = null;
  }
  return next;
}

// ---------------------------------------------------------------- time zones

function zoneParts(instantMs: number, timeZone: string): number {
  const parts = new Intl.DateTimeFormat('en-US', {
    timeZone,
    hourCycle: 'h23',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  }).formatToParts(new Date(instantMs));
  const get = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  return Date.UTC(get('year'), get('month') - 1, get('day'), get('hour'), get('minute'), get('second'));
}

/**
 * Epoch seconds of a wall-clock time in a zone: start from the wall-clock read as UTC and correct
 * three times by the difference between it and the zone's rendering of the guess; floored. Null for
 * a malformed date or no zone.
 */
export function zonedEpochSeconds(date: unknown, time: string, timeZone: unknown): number | null {
  if (typeof date !== 'string' || !datePattern.test(date) || typeof timeZone !== 'string' || !timeZone) return null;
  const [y, m, d] = date.split('-').map(Number);
  const [hh, mm, ss] = time.split(':').map(Number);
  const wall = Date.UTC(y, m - 1, d, hh, mm, ss);
  if (!Number.isFinite(wall)) return null;
  let guess = wall;
  try {
    for (let i = 0; i < 3; i += 1) guess += wall - zoneParts(guess, timeZone);
  } catch {
    return null;
  }
  return Math.floor(guess / 1000);
}

export function scheduleTimeZone(values: FormValues, profiles: readonly ResourceRecord[], record: Record<string, unknown> | null): string {
  const chosen = Array.isArray(values.companyProfiles) ? values.companyProfiles[0] : undefined;
  const profile = chosen !== undefined ? profiles.find((p) => p.id === chosen) : undefined;
  if (profile && typeof profile.timeZone === 'string' && profile.timeZone) return profile.timeZone;
  return profileZone(record);
}

// ---------------------------------------------------------------- save payload

export function buildSavePayload(
  definition: Pick<ResourceDefinition, 'key' | 'fields'>,
  values: FormValues,
  record: Record<string, unknown> | null,
  optionLists: Readonly<Record<string, readonly ResourceRecord[]>>,
): FormValues {
  const payload: FormValues = { ...values };
  for (const field of definition.fields) {
    if (field.referenceStorage !== 'object') continue;
    const ids = Array.isArray(values[field.key]) ? (values[field.key] as unknown[]) : values[field.key] ? [values[field.key]] : [];
    const stored = record && Array.isArray(record[field.key]) ? (record[field.key] as unknown[]) : [];
    const objects = ids.map((id) => {
      const option = (optionLists[field.key] ?? []).find((o) => o.id === id);
      if (option) return deepCopy(option);
      const kept = stored.find((s) => s && typeof s === 'object' && (s as Record<string, unknown>).id === id);
      return kept ? deepCopy(kept) : { id };
    });
    payload[field.key] = field.type === 'multi-reference' ? objects : objects[0] ?? null;
  }
  if (definition.key === 'overrides') {
    const profiles = payload.companyProfiles;
    const first = Array.isArray(profiles) ? profiles[0] : undefined;
    const zone = first && typeof first === 'object' ? (first as Record<string, unknown>).timeZone : undefined;
    payload.convertedStartDateTime = zonedEpochSeconds(values.startDatetime, '00:00:00', zone);
    payload.convertedEndDateTime = zonedEpochSeconds(values.endDatetime, '23:59:59', zone);
    payload.repeatEvery = weekdayList(values.repeatEvery);
  }
  return payload;
}

// ---------------------------------------------------------------- delete dialog

export function displayName(record: Record<string, unknown> | null): string {
  if (!record) return '';
  for (const key of ['name', 'type', 'displayName', 'code', 'id']) {
    const v = record[key];
    if (v !== null && v !== undefined && String(v).trim() !== '') return String(v);
  }
  return '';
}

export interface DeleteTexts {
  title: string;
  description: string;
  confirmLabel: string;
  requiredText: string;
}

export function deleteTexts(
  definition: Pick<ResourceDefinition, 'key' | 'singular'>,
  record: Record<string, unknown> | null,
  preflight: { canDelete?: unknown; companyProfileName?: unknown } | null,
): DeleteTexts {
  const name = displayName(record);
  switch (definition.key) {
    case 'companyProfiles':
      return {
        title: 'Permanently delete company profile?',
        description: 'Review connected records and confirm the exact profile name. This action cannot be undone.',
        confirmLabel: 'Delete permanently',
        requiredText: preflight?.canDelete === true ? String(preflight.companyProfileName ?? '') : '',
      };
    case 'fleet':
      return {
        title: 'Delete vehicle?',
        description: 'This permanently removes the vehicle and all of its stored attachments. This action cannot be undone.',
        confirmLabel: 'Delete vehicle',
        requiredText: name,
      };
    case 'merchantAccounts':
      return {
        title: 'Delete merchant account?',
        description: 'This permanently removes the merchant account from the current company. This action cannot be undone.',
        confirmLabel: 'Delete',
        requiredText: '',
      };
    case 'communities':
      return {
        title: 'Delete community?',
        description: 'This permanently removes the community and its related group records. This action cannot be undone.',
        confirmLabel: 'Delete',
        requiredText: '',
      };
    default: {
      const subject = name ? `“${name}”` : `this ${definition.singular}`;
      return {
        title: `Delete ${definition.singular}?`,
        description: `This permanently removes ${subject}. This action cannot be undone.`,
        confirmLabel: 'Delete',
        requiredText: '',
      };
    }
  }
}

/** A count as shown: not a finite number → 0, negative → 0. */
export function shownCount(value: unknown): number {
  const n = Number(value);
  return typeof value === 'number' && Number.isFinite(n) && n > 0 ? n : 0;
}
