/**
 * TLC readiness: the preflight results the company API gives per driver, the banner that sums
 * them up, and the public licence checks (TLC driver licence, DMV plates) shown as chips.
 */
import type { DocumentData, LicencesService } from '@/platform/types';
import { identityOf, requestedVehicleOf, type Party } from './parties';
import { plural, type Tone } from './pipeline';

export type PreflightStatus = 'checking' | 'blocked' | 'unavailable' | 'official_check_required' | 'eligible' | 'not_applicable';

export interface PreflightResult {
  driverUid: string;
  status: PreflightStatus | string;
  code: string;
  message: string;
}

export const vehicleSelectionCode = 'TLC_VEHICLE_SELECTION_REQUIRED';

/** Blocked or unavailable, unless all it needs is a vehicle choice. */
export function isBlocked(result: PreflightResult | undefined): boolean {
  return !!result && (result.status === 'blocked' || result.status === 'unavailable') && result.code !== vehicleSelectionCode;
}

const labels: Record<string, string> = {
  checking: 'Checking TLC',
  blocked: 'TLC blocked',
  unavailable: 'TLC unavailable',
  official_check_required: 'Official check pending',
  eligible: 'TLC eligible',
  not_applicable: 'Not a TLC trip',
};

export function preflightLabel(result: PreflightResult | undefined): string {
  return (result && labels[result.status]) || 'TLC status unknown';
}

/** Whether the card offers "Verify official eligibility". */
export function canVerify(result: PreflightResult | undefined): boolean {
  return !!result && (result.status === 'official_check_required' || result.status === 'unavailable');
}

export function isTlcTrip(reservation: DocumentData): boolean {
  return reservation.dispatchingBaseSnapshot !== null && reservation.dispatchingBaseSnapshot !== undefined;
}

/** What the preflight is sent for each party with a known identity. */
export function preflightCandidates(parties: readonly Party[]): Array<{ driverUid: string; selectedVehicle: unknown }> {
  const seen = new Set<string>();
  const out: Array<{ driverUid: string; selectedVehicle: unknown }> = [];
  for (const party of parties) {
    const driverUid = identityOf(party);
    if (!driverUid || seen.has(driverUid)) continue;
    seen.add(driverUid);
    out.push({ driverUid, selectedVehicle: requestedVehicleOf(party) ?? { id: null, name: '' } });
  }
  return out;
}

/** `results`, else `data.results`, of a preflight answer. */
export function resultsOf(response: unknown): PreflightResult[] {
  const r = response as { results?: unknown; data?: { results?: unknown } } | null;
  const list = Array.isArray(r?.results) ? r?.results : Array.isArray(r?.data?.results) ? r?.data?.results : [];
  return (list as DocumentData[])
    .filter((entry) => entry && typeof entry.driverUid === 'string')
    .map((entry) => ({ driverUid: String(entry.driverUid), status: String(entry.status ?? ''), code: String(entry.code ?? ''), message: String(entry.message ?? '') }));
}

export interface Banner {
  title: string;
  text: string;
  tone: Tone;
}

/** The first case that applies wins. */
export function readinessBanner(results: readonly PreflightResult[], checking: boolean): Banner {
  if (checking) return { title: 'Checking TLC assignment readiness', text: 'Current driver and persisted-vehicle eligibility is being checked.', tone: 'neutral' };
  const count = (test: (r: PreflightResult) => boolean) => results.filter(test).length;
  const blocked = count((r) => r.status === 'blocked');
  if (blocked > 0) return { title: `${plural(blocked, 'TLC assignment blocker')}`, text: 'Review the affected driver cards before sending or assigning.', tone: 'danger' };
  if (count((r) => r.status === 'unavailable') > 0)
    return { title: 'Official TLC verification unavailable', text: 'Assignment stays disabled until a current official check succeeds.', tone: 'danger' };
  const pending = count((r) => r.status === 'official_check_required');
  if (pending > 0) return { title: `${plural(pending, 'official TLC check')} pending`, text: 'Use Verify official eligibility on the affected driver cards.', tone: 'warning' };
  const eligible = count((r) => r.status === 'eligible');
  if (eligible > 0) return { title: `${plural(eligible, 'officially TLC eligible driver')}`, text: 'Eligibility is specific to this reservation and selected vehicle.', tone: 'success' };
  return { title: 'TLC assignment readiness', text: 'Eligibility will appear on each driver card.', tone: 'neutral' };
}

// ---------------------------------------------------------------- public TLC and DMV checks

function text(value: unknown): string {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

export function tlcNumberOf(party: DocumentData): string {
  const tlc = party.tlc as DocumentData | undefined;
  return (text(tlc?.number) || text(party.tlcNumber) || text(party.license_number)).trim();
}

export function platesOf(party: DocumentData): string[] {
  const fleet = Array.isArray(party.fleet) ? (party.fleet as DocumentData[]) : [];
  return fleet
    .map((vehicle) => text((vehicle?.mainInfo as DocumentData | undefined)?.plate) || text(vehicle?.plate) || text(vehicle?.dmv_license_plate_number))
    .map((plate) => plate.trim().toUpperCase())
    .filter((plate) => plate !== '');
}

/** A failed lookup ends the whole run with its own message; any other failure gets the run's fallback. */
function lookupFailure(message: string): Error {
  return Object.assign(new Error(message), { lookupFailure: true });
}

export function checkFailureMessage(failure: unknown, fallback: string): string {
  return failure instanceof Error && (failure as Error & { lookupFailure?: boolean }).lookupFailure ? failure.message : fallback;
}

export async function tlcCheck(party: DocumentData, licences: LicencesService): Promise<string> {
  const number = tlcNumberOf(party);
  if (!number) return 'No TLC number';
  const found = await licences.driverLicences(number);
  if (!found.ok) throw lookupFailure(`TLC lookup failed (${found.status}).`);
  const row = found.rows[0];
  if (!row) return 'Not found';
  const kind = text(row.type) || text(row.status_code) || 'Found';
  const expires = text(row.expiration_date).slice(0, 10);
  return expires ? `${kind} · expires ${expires}` : kind;
}

export async function dmvCheck(party: DocumentData, licences: LicencesService): Promise<string> {
  const plates = platesOf(party);
  if (plates.length === 0) return 'No vehicle plate';
  const parts: string[] = [];
  for (const plate of plates) {
    const found = await licences.vehicles(plate);
    if (!found.ok) throw lookupFailure(`DMV lookup failed (${found.status}).`);
    const row = found.rows[0];
    const state = text(row?.active) || 'Not found';
    const base = text(row?.base_name);
    parts.push(base ? `${plate}: ${state} · ${base}` : `${plate}: ${state}`);
  }
  return parts.join(' · ');
}

export function chipTone(result: string): Tone {
  if (!result) return 'neutral';
  return /not found|no tlc|no vehicle|fail|inactive/i.test(result) ? 'danger' : 'success';
}
