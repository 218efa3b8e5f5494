/**
 * The built-in airline table (the OpenFlights airline list, copied by the build
 * to assets/airlines.json): read once per page on first use, searched in memory.
 */
import { platform } from '@/platform';

export interface AirlineRecord {
  id: string;
  name: string;
  alias: string;
  iata: string;
  icao: string;
  callsign: string;
  country: string;
  active: string;
}

export const airlineAssetPath = 'assets/airlines.json';
export const maxAirlineMatches = 100;
export const emptyQueryMatches = 10;

const fields = ['id', 'name', 'alias', 'iata', 'icao', 'callsign', 'country', 'active'] as const;

/** Drops nameless records; "-" (IATA) and "N/A" (ICAO) mean no code. Inactive airlines stay. */
export function normalizeAirlines(raw: unknown): AirlineRecord[] {
  if (!Array.isArray(raw)) return [];
  const table: AirlineRecord[] = [];
  for (const item of raw) {
    if (!item || typeof item !== 'object') continue;
    const source = item as Record<string, unknown>;
    const record = Object.fromEntries(fields.map((field) => [field, typeof source[field] === 'string' ? (source[field] as string) : ''])) as unknown as AirlineRecord;
    if (record.name.trim() === '' || record.name === '\\N') continue;
    if (record.iata === '-') record.iata = '';
    if (record.icao === 'N/A') record.icao = '';
    table.push(record);
  }
  return table;
}

/** A table with lower-cased keys kept beside it, so a keystroke costs one pass without allocations. */
export interface AirlineIndex {
  readonly records: readonly AirlineRecord[];
  readonly names: readonly string[];
  readonly iata: readonly string[];
  readonly icao: readonly string[];
}

export function indexAirlines(records: readonly AirlineRecord[]): AirlineIndex {
  return {
    records,
    names: records.map((r) => r.name.toLowerCase()),
    iata: records.map((r) => r.iata.toLowerCase()),
    icao: records.map((r) => r.icao.toLowerCase()),
  };
}

/** Name contains the query, or an IATA or ICAO code equals it; at most 100. Empty: the first 10. */
export function searchAirlines(index: AirlineIndex, text: string): AirlineRecord[] {
  const query = text.trim().toLowerCase();
  if (query === '') return index.records.slice(0, emptyQueryMatches);
  const found: AirlineRecord[] = [];
  for (let i = 0; i < index.records.length && found.length < maxAirlineMatches; i += 1) {
    if (index.names[i].includes(query) || index.iata[i] === query || index.icao[i] === query) found.push(index.records[i]);
  }
  return found;
}

/** "ICAO · IATA", each unless empty; "—" when neither. */
export function airlineCodes(airline: Pick<AirlineRecord, 'iata' | 'icao'>): string {
  return [airline.icao, airline.iata].filter((code) => code !== '').join(' · ') || '—';
}

let table: Promise<AirlineIndex> | null = null;

function assetUrl(): string {
  const base = import.meta.env.BASE_URL || '/';
  return `${base.endsWith('/') ? base : `${base}/`}${airlineAssetPath}`;
}

/** Reads the table once per page; a failed read is tried again on the next use. */
export function loadAirlines(): Promise<AirlineIndex> {
  table ??= (async () => {
    const response = await platform.http.fetch(assetUrl());
    if (!response.ok) throw new Error(`The airline table could not be loaded (${response.status}).`);
    return indexAirlines(normalizeAirlines(await response.json()));
  })();
  table.catch(() => { table = null; });
  return table;
}
