/**
 * The one conversion every reservation document and company-API result goes
 * through before anything else sees it: instants become whole Unix seconds,
 * geo points become {lat, lng}, references are dropped, and runaway nesting
 * is cut off so that a malformed record can never hang a screen.
 */

/** Objects and arrays at this nesting depth or deeper (the record itself is depth 0) become null. */
export const maxRecordDepth = 15;

function hasToDate(value: object): value is { toDate: () => Date } {
  return typeof (value as { toDate?: unknown }).toDate === 'function';
}

function isGeoPoint(value: object): value is { latitude: number; longitude: number } {
  const point = value as { latitude?: unknown; longitude?: unknown };
  return typeof point.latitude === 'number' && typeof point.longitude === 'number';
}

function wholeSeconds(date: Date): number {
  return Math.floor(date.getTime() / 1000);
}

function convert(value: unknown, depth: number): unknown {
  if (value === null || value === undefined || typeof value !== 'object') return value;
  if (value instanceof Date) return wholeSeconds(value);
  if (hasToDate(value)) return wholeSeconds(value.toDate());
  if (depth >= maxRecordDepth) return null;
  if (isGeoPoint(value)) return { lat: value.latitude, lng: value.longitude };
  if (Array.isArray(value)) return value.map((item) => convert(item, depth + 1));
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(value)) {
    if (key === 'ref') continue;
    try {
      out[key] = convert((value as Record<string, unknown>)[key], depth + 1);
    } catch {
      // A field that cannot be read (a throwing getter or timestamp) is left out, not the record.
    }
  }
  return out;
}

/** Plain-data copy of a stored or received value; null, undefined and plain values pass unchanged. */
export function normalizeRecord<T = unknown>(value: T): T {
  return convert(value, 0) as T;
}
