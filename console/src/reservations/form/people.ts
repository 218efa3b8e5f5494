/** The client's passengers (newest load only) and the new-client e-mail check. */
import type { DocumentData } from '@/platform/types';
import { clientLabel, isEmail, localKey, type Passenger } from './form-model';

export const peopleMessages = {
  loadFailed: "Unable to load this client's passengers.",
  guestRequired: 'Guest first name, last name, and phone are required.',
  guestEmail: 'Enter a valid guest email.',
  none: 'This client has no registered passengers yet. Add a passenger below or create one from the client record.',
  belongs: (name: string) => `This email already belongs to ${name}. Choose the existing client instead.`,
  incompatible: 'This user exists but does not have a compatible client role.',
  linked: 'Existing user account found; its client details will be linked when saved.',
  available: 'Email is available for a new client.',
} as const;

/** The passengers to offer: the registered ones, else an individual client itself. */
export function offeredPassengers(client: DocumentData | null, registered: DocumentData[]): DocumentData[] {
  if (registered.length > 0 || !client) return registered;
  const corporate = String(client.type ?? '').toLowerCase() === 'corporate';
  if (corporate) return [];
  return [{
    id: client.id, name: client.name ?? client.firstName ?? '', lastname: client.lastname ?? client.lastName ?? '',
    displayName: clientLabel(client), email: client.email ?? '', phone: client.phone ?? '',
  }];
}

/** The passengers selected by default: those marked `default`, else the first one. */
export function defaultPassengers(offered: DocumentData[]): Passenger[] {
  const marked = offered.filter((p) => p.default === true);
  return (marked.length ? marked : offered.slice(0, 1)).map((p) => ({ ...p, key: localKey('passenger') }));
}

export interface PassengerLoaderHooks {
  list(clientId: string): Promise<DocumentData[]>;
  currentClient(): string;
}

/** Loads of a client's passengers; only the newest load for the client still chosen counts. */
export function createPassengerLoader(hooks: PassengerLoaderHooks) {
  let sequence = 0;
  return {
    async load(clientId: string): Promise<DocumentData[] | null> {
      const number = ++sequence;
      const found = await hooks.list(clientId);
      if (number !== sequence || hooks.currentClient() !== clientId) return null;
      return found;
    },
    invalidate() {
      sequence += 1;
    },
  };
}

export interface GuestEntry {
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
}

export function guestIssue(guest: GuestEntry): string | null {
  if (!guest.firstName.trim() || !guest.lastName.trim() || !guest.phone.trim()) return peopleMessages.guestRequired;
  if (guest.email.trim() && !isEmail(guest.email)) return peopleMessages.guestEmail;
  return null;
}

export interface EmailCheckResult {
  /** A message that blocks the e-mail, or null. */
  block: string | null;
  note: string;
  /** Fields to fill when empty. */
  fill: Partial<Record<'firstName' | 'lastName' | 'name' | 'phone', string>>;
}

function field(value: unknown, key: string): unknown {
  return value !== null && typeof value === 'object' ? (value as DocumentData)[key] : undefined;
}

/**
 * Whether a new client may use the e-mail: a company client with it blocks, an
 * account without a client role blocks, another account is linked.
 */
export async function checkNewClientEmail(
  email: string, type: 'individual' | 'corporate', clients: DocumentData[], lookup: (email: string) => Promise<unknown>,
): Promise<EmailCheckResult> {
  const wanted = email.trim().toLowerCase();
  const owner = clients.find((c) => String(c.email ?? '').trim().toLowerCase() === wanted);
  if (owner) return { block: peopleMessages.belongs(clientLabel(owner)), note: '', fill: {} };
  // A failed lookup counts as no answer.
  const answer: unknown = await lookup(wanted).catch(() => null);
  const data = field(answer, 'data');
  const user = field(answer, 'user') ?? field(data, 'user');
  const isClient = field(answer, 'isClient') ?? field(data, 'isClient');
  if (user === null || user === undefined) return { block: null, note: peopleMessages.available, fill: {} };
  if (isClient === false) return { block: peopleMessages.incompatible, note: '', fill: {} };
  const general = field(user, 'general');
  const text = (key: string) => {
    const value = field(general, key);
    return typeof value === 'string' ? value : '';
  };
  const fill: EmailCheckResult['fill'] = type === 'corporate'
    ? { name: text('companyName') }
    : { firstName: text('name'), lastName: text('lastname') };
  fill.phone = text('phone');
  return { block: null, note: peopleMessages.linked, fill };
}

export function checkExistencePath(email: string): string {
  return `users/check-existance/${encodeURIComponent(email.trim().toLowerCase())}`;
}
