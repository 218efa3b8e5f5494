/**
 * The company profile's steps before its queued save, in order: the dispatch sales tax, licenses,
 * widget URLs, analytics, the address checks, the logo uploads. Works on the snapshot of the form
 * values the save took; the ports carry the company API and the file storage.
 */
import { ownerFolder, sanitizeFileName } from '@/core/storage-paths';
import { dispatchSalesTax } from './dispatch';
import { asList, isHttpUrl } from './profile-validation';
import { sanitizeRules } from './rules-markup';

export interface PreparePorts {
  /** POST widget/terms-url/check; answers the response body. */
  checkUrl(url: string): Promise<unknown>;
  /** Uploads the file at the path and answers its download address. */
  upload(path: string, file: Blob): Promise<string>;
  now(): number;
  /** Called before an address check failure is thrown (the editor shows the Web widget tab). */
  onAddressFailure(): void;
}

export interface PrepareInput {
  dispatchAuthority: boolean;
  user: { email?: string | null; uid: string };
  logo: File | null;
  passengerLogo: File | null;
}

export function logoPath(owner: string, folder: 'logos' | 'passenger-app-logos', ms: number, fileName: string): string {
  return `users/${owner}/${folder}/${ms}-${sanitizeFileName(fileName)}`;
}

function trimmed(value: unknown): string {
  return typeof value === 'string' ? value.trim() : value === null || value === undefined ? '' : String(value).trim();
}

export async function prepareProfile(values: Record<string, unknown>, input: PrepareInput, ports: PreparePorts): Promise<void> {
  if (input.dispatchAuthority) values.saleTax = dispatchSalesTax;
  values.licenses = asList(values.licenses)
    .map((l) => {
      const license = (l && typeof l === 'object' ? l : {}) as Record<string, unknown>;
      return { ...license, name: trimmed(license.name), number: trimmed(license.number) };
    })
    .filter((l) => l.name !== '' || l.number !== '');
  values['webwidget.widgetUrls'] = asList(values['webwidget.widgetUrls']).map(trimmed).filter(Boolean);
  values['webwidget.analytics.provider'] = 'ga4';
  values['webwidget.analytics.measurementId'] = trimmed(values['webwidget.analytics.measurementId']).toUpperCase();
  values['webwidget.cancelationRules'] = sanitizeRules(trimmed(values['webwidget.cancelationRules']));
  for (const [key, label] of [['webwidget.websiteDomain', 'Website domain'], ['webwidget.termsUrl', 'Terms URL']] as const) {
    const failure = new Error(`${label} must be a reachable HTTP or HTTPS URL.`);
    const raw = trimmed(values[key]);
    if (!isHttpUrl(raw)) {
      ports.onAddressFailure();
      throw failure;
    }
    let answer: unknown;
    try {
      answer = await ports.checkUrl(new URL(raw).href);
    } catch {
      ports.onAddressFailure();
      throw failure;
    }
    const status = answer && typeof answer === 'object' ? (answer as { status?: unknown }).status : undefined;
    if (status !== undefined && status !== null && !(typeof status === 'number' && status >= 200 && status <= 299)) {
      ports.onAddressFailure();
      throw failure;
    }
  }
  const owner = ownerFolder(input.user);
  if (input.logo) values.logo = [await ports.upload(logoPath(owner, 'logos', ports.now(), input.logo.name), input.logo)];
  if (input.passengerLogo) {
    values['passengerApp.logo'] = [await ports.upload(logoPath(owner, 'passenger-app-logos', ports.now(), input.passengerLogo.name), input.passengerLogo)];
  }
}

const fallbackZones = ['America/New_York', 'America/Chicago', 'America/Denver', 'America/Los_Angeles', 'America/Toronto', 'Europe/London'];

/** Every zone the platform reports (else a short list) plus the current one, sorted. */
export function timeZoneOptions(current: unknown, reported?: readonly string[]): { value: string; label: string; subtitle: string }[] {
  let zones: readonly string[] = reported ?? [];
  if (!reported) {
    try {
      zones = (Intl as unknown as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.('timeZone') ?? [];
    } catch {
      zones = [];
    }
  }
  const set = new Set(zones.length ? zones : fallbackZones);
  if (typeof current === 'string' && current.trim()) set.add(current.trim());
  return [...set].sort().map((zone) => ({ value: zone, label: zone.replace(/_/g, ' '), subtitle: zone }));
}
