/** The column browser: which group a field belongs to, and the groups in their order. */
import type { FieldMetadata } from '@/finance/report-engine';

export const columnGroups: readonly { key: string; title: string }[] = [
  { key: 'schedule', title: 'Schedule' }, { key: 'client', title: 'Client' }, { key: 'company', title: 'Company' },
  { key: 'dispatchment', title: 'Dispatchment' }, { key: 'flight', title: 'Flight' }, { key: 'route', title: 'Route' },
  { key: 'service', title: 'Service' }, { key: 'status', title: 'Status' }, { key: 'tlc', title: 'TLC trip records' },
  { key: 'pricing', title: 'Pricing' }, { key: 'rates', title: 'Rates and taxes' }, { key: 'passengers', title: 'Passengers' },
  { key: 'transactions', title: 'Transactions' }, { key: 'computed', title: 'Computed' }, { key: 'other', title: 'Other' },
];

type Classified = Pick<FieldMetadata, 'path'> & Partial<Pick<FieldMetadata, 'category' | 'derived'>>;

/** A field's group: its category when set, else read from its path. */
export function groupOf(field: Classified): string {
  if (field.category) return field.category;
  const path = field.path;
  const lower = path.toLowerCase();
  if (/^report\.(assigned|dispatch)/.test(path) || path.startsWith('reportAssignedOffer.')) return 'dispatchment';
  if (path.startsWith('report.flight') || lower.includes('flight')) return 'flight';
  if (path.startsWith('client.')) return 'client';
  if (path.startsWith('companyProfile.') || path.startsWith('report.company')) return 'company';
  if (path.startsWith('jobType.') || path.startsWith('vehicleType.')) return 'service';
  if (path.startsWith('pu.') || path.startsWith('do.') || lower.includes('pickup') || lower.includes('dropoff')) return 'route';
  if (/reservationStatus|driverStatus|tripStatus|paymentStatus/.test(path)) return 'status';
  if (/price|amount|miles|rate/.test(path)) return 'pricing';
  if (path.startsWith('passenger.') || path.startsWith('passengers') || lower.includes('luggage')) return 'passengers';
  if (path.startsWith('transactions')) return 'transactions';
  if (['id', 'readableId', 'date', 'day', 'time'].includes(path) || path.startsWith('report.scheduled')) return 'schedule';
  return field.derived ? 'computed' : 'other';
}

/** The groups holding fields that match the search (label or path, case-insensitive), each sorted by label. */
export function browserGroups<F extends FieldMetadata>(fields: readonly F[], search: string): { key: string; title: string; fields: F[] }[] {
  const needle = search.trim().toLowerCase();
  const matching = fields.filter((field) => needle === '' || field.label.toLowerCase().includes(needle) || field.path.toLowerCase().includes(needle));
  return columnGroups.map((group) => ({
    ...group,
    fields: matching.filter((field) => groupOf(field) === group.key).sort((a, b) => a.label.localeCompare(b.label)),
  })).filter((group) => group.fields.length > 0);
}

/** A field's type as the rule card shows it: lists get "[]". */
export const typeText = (field: Pick<FieldMetadata, 'type' | 'collection'> | undefined): string =>
  (field ? `${field.type}${field.collection ? '[]' : ''}` : 'string');
