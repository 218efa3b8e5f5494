/**
 * Loading a report range: the operator's reservations of every booking source through the company API,
 * every other company's own reservations from its documents, enriched with the assigned offer and the
 * job logs a few at a time.
 */
import { DateTime } from 'luxon';

type Data = Record<string, unknown>;

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/** Whether the signed-in e-mail is the operator account's (decides only what is shown; the server decides rights). */
export const isOperatorEmail = (email: unknown, operatorEmail: string): boolean =>
  text(email).toLowerCase() !== '' && text(email).toLowerCase() === operatorEmail.trim().toLowerCase();

/** Epoch milliseconds of a creation time: numbers and digit texts below 1e12 are seconds, above milliseconds. */
export function createdAtMillis(value: unknown): number | null {
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value.getTime() : null;
  if (isMap(value) && typeof value.toMillis === 'function') return (value.toMillis as () => number)();
  if (isMap(value) && typeof value.toDate === 'function') return (value.toDate as () => Date)().getTime();
  if (isMap(value)) {
    const seconds = Number(value.seconds ?? value._seconds);
    return Number.isFinite(seconds) && seconds > 0 ? seconds * 1000 : null;
  }
  if (typeof value === 'number') return Number.isFinite(value) && value > 0 ? (value < 1e12 ? value * 1000 : value) : null;
  const raw = text(value);
  if (raw === '') return null;
  if (/^\d+$/.test(raw)) return createdAtMillis(Number(raw));
  const parsed = DateTime.fromISO(raw, { setZone: true });
  const ms = parsed.isValid ? parsed.toMillis() : Date.parse(raw);
  return Number.isFinite(ms) ? ms : null;
}

const blank = (value: unknown) => value === undefined || value === null || String(value).trim() === '';

/** Fills the server row's blank request date and time from `createdAt`, in New York (as the TLC files them). */
export function stampRequestTime(reservation: Data): Data {
  const ms = createdAtMillis(reservation.createdAt);
  if (ms === null) return reservation;
  const row: Data = isMap(reservation.reportTlcRow) ? { ...reservation.reportTlcRow } : {};
  const at = DateTime.fromMillis(ms, { zone: 'America/New_York' });
  if (blank(row.request_date)) row.request_date = at.toFormat('MM-dd-yyyy');
  if (blank(row.request_time)) row.request_time = at.toFormat('HH:mm:ss');
  return { ...reservation, reportTlcRow: row };
}

/** Assignment times: numbers above 9,999,999,999 are milliseconds; smaller numbers and digit texts seconds. */
export function assignmentMillis(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? (value > 9_999_999_999 ? value : value * 1000) : null;
  if (typeof value === 'string' && /^\d+$/.test(value.trim())) return Number(value.trim()) * 1000;
  if (value instanceof Date) return value.getTime();
  if (isMap(value) && typeof value.toMillis === 'function') return (value.toMillis as () => number)();
  if (isMap(value) && typeof value.toDate === 'function') return (value.toDate as () => Date)().getTime();
  if (isMap(value) && (typeof value.seconds === 'number' || typeof value._seconds === 'number')) return Number(value.seconds ?? value._seconds) * 1000;
  return null;
}

const holding = (name: string) => ['assigned', 'on hold'].includes(name.trim().toLowerCase());

/**
 * The offer a reservation is assigned to: the "Assigned" or "On hold" offers, else the selected ones; the
 * latest assignment wins (the last timeline entry in those statuses, else the offer's own time).
 */
export function assignedOffer(offers: readonly Data[], statusName: (id: unknown) => string): Data | null {
  const nameOf = (status: unknown) => {
    const id = isMap(status) ? (status.id ?? status.name) : status;
    return blank(id) ? '' : statusName(id) || String(id);
  };
  let candidates = offers.filter((offer) => holding(nameOf(offer.status)));
  if (candidates.length === 0) candidates = offers.filter((offer) => Boolean(offer.selected));
  let best: { offer: Data; at: number } | null = null;
  for (const offer of candidates) {
    const timeline = Array.isArray(offer.timeline) ? offer.timeline.filter(isMap) : [];
    const last = [...timeline].reverse().find((entry) => holding(nameOf(entry.status)));
    const at = assignmentMillis(last ? last.timestamp : offer.timestamp) ?? Number.NEGATIVE_INFINITY;
    if (!best || at > best.at) best = { offer, at };
  }
  return best?.offer ?? null;
}

/** Runs `work` over the items with at most `limit` running at once; results keep the items' order. */
export async function mapLimited<T, R>(items: readonly T[], limit: number, work: (item: T, index: number) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next;
      next += 1;
      results[index] = await work(items[index], index);
    }
  };
  await Promise.all(Array.from({ length: Math.min(Math.max(1, limit), items.length) }, worker));
  return results;
}

export const enrichmentConcurrency = 8;

export interface CompanySource {
  listReservations(from: number, to: number): Promise<Data[]>;
  listOffers(id: string): Promise<Data[]>;
  listJobLogs(id: string): Promise<Data[]>;
}

/** A company's own reservations of the range, each with `reportAssignedOffer` and `reportJobLogs`; a failed enrichment leaves one as it is. */
export async function loadCompanyReservations(source: CompanySource, from: number, to: number,
  statusName: (id: unknown) => string, limit = enrichmentConcurrency): Promise<Data[]> {
  const reservations = await source.listReservations(from, to);
  return mapLimited(reservations, limit, async (reservation) => {
    const id = text(reservation.id);
    if (id === '') return reservation;
    try {
      const [offers, jobLogs] = await Promise.all([source.listOffers(id), source.listJobLogs(id)]);
      return { ...reservation, reportAssignedOffer: assignedOffer(offers, statusName), reportJobLogs: jobLogs };
    } catch {
      return reservation;
    }
  });
}

/** The operator's reservations of every booking source, with the request date and time filled in. */
export async function loadOperatorReservations(get: (path: string, query: Record<string, unknown>) => Promise<unknown>,
  from: number, to: number): Promise<Data[]> {
  const body = await get('admin/commercial-partner-reservations', { from, to, includeReportDetails: true });
  const list = isMap(body) && Array.isArray(body.reservations) ? body.reservations.filter(isMap) : [];
  return list.map(stampRequestTime);
}
