/**
 * How a linked partner's shared profile is laid out: sections in a fixed order
 * then the others, detail rows without document fields, and the documents found
 * anywhere inside a section. Pure functions over the plain shared record.
 */
import { api } from '@/core/api';
import type { SessionUser } from '@/core/session';
import { settings } from '@/core/settings';

export interface ProfileSection {
  key: string;
  label: string;
  value: unknown;
}

export interface DetailRow {
  label: string;
  value: string;
}

export interface ProfileDocument {
  url: string;
  label: string;
  pdf: boolean;
  /** Inline preview allowed: the address is on the configured storage origin. */
  preview: boolean;
}

const fixedSections: Array<[string, string]> = [
  ['general', 'Contact'],
  ['dmv', 'DMV license'],
  ['tlc', 'TLC license'],
  ['otherLicenses', 'Other licenses'],
  ['taxInfo', 'Tax information'],
  ['areas', 'Service areas'],
  ['fleet', 'Vehicles'],
  ['profiles', 'Company profiles'],
];

const neverSections = new Set(['uid', 'email', 'code', 'role', 'displayName']);

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isBlank(value: unknown): boolean {
  return value === null || value === undefined || value === '';
}

export function humanize(key: string): string {
  const spaced = key.replace(/([A-Z])/g, ' $1').replace(/[_-]/g, ' ').replace(/\s+/g, ' ').trim();
  return spaced ? spaced[0].toUpperCase() + spaced.slice(1) : spaced;
}

export function isWebUrl(value: unknown): value is string {
  if (typeof value !== 'string' || !/^https?:\/\//i.test(value.trim())) return false;
  try {
    new URL(value.trim());
    return true;
  } catch {
    return false;
  }
}

export function profileSections(info: unknown): ProfileSection[] {
  if (!isRecord(info)) return [];
  const sections: ProfileSection[] = [];
  for (const [key, label] of fixedSections) {
    if (!isBlank(info[key])) sections.push({ key, label, value: info[key] });
  }
  const fixed = new Set(fixedSections.map(([key]) => key));
  for (const [key, value] of Object.entries(info)) {
    if (fixed.has(key) || neverSections.has(key) || isBlank(value)) continue;
    sections.push({ key, label: humanize(key), value });
  }
  return sections;
}

const documentKeyWords = ['storage', 'document', 'picture', 'photo', 'image', 'url'];

export function isDocumentField(key: string, value: unknown): boolean {
  const lower = key.toLowerCase();
  if (['storage', 'image', 'pdf', 'driverlicensepicture'].includes(lower) || lower.endsWith('uploadprogress')) return true;
  return isWebUrl(value) && documentKeyWords.some((word) => lower.includes(word));
}

function rowValue(value: unknown): string {
  if (value === null || value === undefined) return 'Not provided';
  if (Array.isArray(value)) {
    if (value.length === 0) return 'Not provided';
    return value.map((item) => (isRecord(item) || Array.isArray(item) ? JSON.stringify(item) : String(item))).join(', ');
  }
  if (isRecord(value)) return JSON.stringify(value);
  return String(value);
}

export function detailRows(value: unknown): DetailRow[] {
  if (!isRecord(value)) return [{ label: 'Details', value: rowValue(value) }];
  return Object.entries(value)
    .filter(([key, item]) => !isBlank(item) && !isDocumentField(key, item))
    .map(([key, item]) => ({ label: humanize(key), value: rowValue(item) }));
}

const attachmentKeyWords = [...documentKeyWords, 'attachment'];

/** Origin of inline-previewable documents: the storage the platform serves files from. */
export function storageOrigin(): string {
  if (settings.backendMode === 'local') return new URL(settings.localBackendUrl).origin;
  return 'https://firebasestorage.googleapis.com';
}

function ownLabel(owner: Record<string, unknown>): string {
  for (const key of ['driverLicensePicture', 'fileName', 'filename', 'name']) {
    const value = owner[key];
    if (typeof value === 'string' && value.trim() !== '' && !isWebUrl(value)) return value;
  }
  return '';
}

function originOf(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return '';
  }
}

function lastSegment(url: string): string {
  try {
    const segment = new URL(url).pathname.split('/').pop() ?? '';
    return decodeURIComponent(segment);
  } catch {
    return '';
  }
}

function isPdf(owner: Record<string, unknown>, key: string, url: string): boolean {
  if (owner.pdf === true) return true;
  const named = owner.driverLicensePicture ?? owner.fileName;
  const text = [key, url, typeof named === 'string' ? named : ''].filter((part) => part !== '').join(' ');
  return /\.pdf($|[?#])/i.test(text);
}

/** Documents inside a map, searched recursively; one per URL, at its first position, described by its last. */
export function findDocuments(owner: unknown, origin = storageOrigin()): ProfileDocument[] {
  if (!isRecord(owner)) return [];
  const found: Array<{ url: string; key: string }> = [];
  const visit = (map: Record<string, unknown>) => {
    for (const [key, value] of Object.entries(map)) {
      const lower = key.toLowerCase();
      if (isWebUrl(value) && attachmentKeyWords.some((word) => lower.includes(word))) found.push({ url: value.trim(), key });
      else if (Array.isArray(value)) value.filter(isRecord).forEach(visit);
      else if (isRecord(value)) visit(value);
    }
  };
  visit(owner);
  const byUrl = new Map<string, ProfileDocument>();
  for (const { url, key } of found) {
    const label = ownLabel(owner) || lastSegment(url) || humanize(key.replace(/storage/gi, 'document'));
    const document: ProfileDocument = { url, label, pdf: isPdf(owner, key, url), preview: originOf(url) === origin };
    // Map keeps the first insertion position; assigning again updates the description.
    byUrl.set(url, document);
  }
  return [...byUrl.values()];
}

export function sectionSummary(value: unknown): string {
  if (Array.isArray(value)) return `${value.length} record${value.length === 1 ? '' : 's'}`;
  if (isRecord(value) && findDocuments(value).length > 0) return 'Documents and details';
  return 'Profile details';
}

export function arrayItemTitle(item: unknown, sectionLabel: string, index: number): string {
  if (isRecord(item)) {
    const data = isRecord(item.data) ? item.data : {};
    const mainInfo = isRecord(item.mainInfo) ? item.mainInfo : {};
    for (const value of [item.name, data.name, item.vehicleName, mainInfo.carModel]) {
      if (typeof value === 'string' && value.trim() !== '') return value;
    }
  }
  return `${sectionLabel} ${index + 1}`;
}

export function profileTitle(info: unknown, routeEmail: string): string {
  const record = isRecord(info) ? info : {};
  const general = isRecord(record.general) ? record.general : {};
  const text = (value: unknown) => (typeof value === 'string' ? value.trim() : '');
  if (text(general.displayName)) return text(general.displayName);
  const joined = [text(general.name) || text(record.name), text(general.lastname) || text(record.lastname)].filter(Boolean).join(' ');
  if (joined) return joined;
  return text(record.displayName) || routeEmail || 'Partner';
}

export function profileIcon(role: string): string {
  if (role === 'driver') return 'directions_car';
  if (role === 'company-admin') return 'apartment';
  return 'person';
}

export async function fetchSharedInfo(
  user: SessionUser,
  partner: { uid: string; role: string; email: string },
): Promise<unknown> {
  const code = user.claims?.code;
  const data = await api.get('users/shared-info', {
    claimer: JSON.stringify({ uid: user.uid, role: user.activeRole, email: user.email, code: code === null || code === undefined ? '' : String(code) }),
    requestedUser: JSON.stringify(partner),
  });
  return isRecord(data) ? data.sharedInfo : undefined;
}
