/**
 * Reads a reservation instant in any of the forms stored records carry:
 * Date, epoch seconds or milliseconds (numbers below 1e10 are seconds), numeric
 * text, date text, or a record with `seconds` / `_seconds`.
 */

/** Numbers below this are seconds, the rest milliseconds (1e10 s lies in the year 2286). */
export const secondsMillisThreshold = 1e10;

function fromNumber(value: number): number | null {
  if (!Number.isFinite(value)) return null;
  return value < secondsMillisThreshold ? value * 1000 : value;
}

/** Epoch milliseconds of the instant, or null when the value holds none. */
export function instantMillis(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  if (value instanceof Date) {
    const millis = value.getTime();
    return Number.isFinite(millis) ? millis : null;
  }
  if (typeof value === 'number') return fromNumber(value);
  if (typeof value === 'string') {
    const text = value.trim();
    if (text === '') return null;
    const asNumber = Number(text);
    if (Number.isFinite(asNumber)) return fromNumber(asNumber);
    const parsed = Date.parse(text);
    return Number.isFinite(parsed) ? parsed : null;
  }
  if (typeof value === 'object') {
    const record = value as { seconds?: unknown; _seconds?: unknown };
    const seconds = typeof record.seconds === 'number' ? record.seconds : record._seconds;
    if (typeof seconds === 'number' && Number.isFinite(seconds)) return seconds * 1000;
  }
  return null;
}

/** The instant as a Date, or null. */
export function instantDate(value: unknown): Date | null {
  const millis = instantMillis(value);
  return millis === null ? null : new Date(millis);
}

/** Whole Unix seconds of the instant, or null. */
export function instantSeconds(value: unknown): number | null {
  const millis = instantMillis(value);
  return millis === null ? null : Math.floor(millis / 1000);
}
