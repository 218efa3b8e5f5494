/**
 * Reservation, payment, trip and driver status labels. Records store status
 * ids from the `statuses` collection, or (older records) an object carrying
 * the label; the names below have a fixed meaning across the console.
 */

export interface StatusRecord {
  id: string;
  type?: unknown;
  name?: unknown;
  [field: string]: unknown;
}

/** Used when the company has no reservation status named "Quoted". */
export const quotedStatusFallbackId = 'Eni0aM7IqPYqG7ZYCPBn';
/** Used when the company has no reservation status named "Quote Requested". */
export const quoteRequestedStatusFallbackId = 'quoteRequested';

/** Trip-status ids the driver app sets; recognised by id, whatever the label. */
export const tripStatusIds = {
  notAssigned: 'b2UwM5EsIfoOvt9clkoA',
  onTheWay: 'atIamyJfP8XDbTfNuPNP',
  onLocation: 'ppoEFhV1VL98AQhUBInf',
  passengerOnBoard: 'GyMszTAcBIYXgbsv3eLQ',
  droppedOff: 'EjzXPazPlo7b2WO1LvdH',
} as const;

function text(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/** Label of a stored status value: an object's name, label or status; an id's status name; else the text itself. */
export function statusLabel(value: unknown, statuses: readonly StatusRecord[]): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'object') {
    const record = value as { name?: unknown; label?: unknown; status?: unknown };
    return text(record.name ?? record.label ?? record.status);
  }
  const id = String(value);
  const found = statuses.find((status) => status.id === id);
  return found ? text(found.name) : id;
}

export function isCancelledLabel(label: string): boolean {
  return /cancell?ed/i.test(label);
}

/** Id of the status of the given type and name, else the fallback. */
export function statusIdByName(statuses: readonly StatusRecord[], type: string, name: string, fallback: string): string {
  return statuses.find((status) => status.type === type && text(status.name) === name)?.id ?? fallback;
}

export function quotedStatusId(statuses: readonly StatusRecord[]): string {
  return statusIdByName(statuses, 'reservation', 'Quoted', quotedStatusFallbackId);
}

export function quoteRequestedStatusId(statuses: readonly StatusRecord[]): string {
  return statusIdByName(statuses, 'reservation', 'Quote Requested', quoteRequestedStatusFallbackId);
}

/** How a trip-status label is shown. */
export function tripStatusDisplay(label: string): string {
  if (label === 'Unassigned') return 'Not started';
  if (label === 'Picked up') return 'Passenger on board';
  return label;
}

const driverStatusForms: Array<[RegExp, string]> = [
  [/^assigned( to)?$/i, 'Assigned'],
  [/^pre[ -]?assigned$/i, 'Pre assigned'],
  [/^on[ -]?hold$/i, 'On hold'],
  [/^unassigned$/i, 'Unassigned'],
  [/^offered$/i, 'Offered'],
  [/^accepted$/i, 'Accepted'],
];

/** Driver-status labels are written many ways by the apps; compare them in this one form. */
export function canonicalDriverStatus(label: string): string {
  const trimmed = label.trim();
  for (const [form, canonical] of driverStatusForms) {
    if (form.test(trimmed)) return canonical;
  }
  return label;
}
