/**
 * A client's passengers and saved cards, as plain operations: the default passenger follows the
 * client's own contact data, removed passengers are reported so the company API deletes them.
 */

export interface Passenger {
  id?: string;
  firstName: string;
  lastName: string;
  email: string;
  phone: string;
  additionalPhone: string;
  default?: boolean;
  individual?: boolean;
  checked?: boolean;
  [key: string]: unknown;
}

const contactKeys = ['firstName', 'lastName', 'email', 'phone', 'additionalPhone'] as const;

function textOf(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/**
 * The list after a change of the client: for an individual the default passenger carries the
 * client's contact data (inserted first when missing); for any other type it is removed.
 */
export function syncDefaultPassenger(list: readonly Passenger[], client: Record<string, unknown>): Passenger[] {
  const copy = list.map((p) => ({ ...p }));
  const at = copy.findIndex((p) => p.default === true);
  if (client.type !== 'individual') return at < 0 ? copy : copy.filter((_, i) => i !== at);
  const contact = Object.fromEntries(contactKeys.map((k) => [k, textOf(client[k])])) as Pick<Passenger, (typeof contactKeys)[number]>;
  if (at >= 0) {
    copy[at] = { ...copy[at], ...contact, default: true };
    return copy;
  }
  return [{ ...contact, default: true, individual: true, checked: false }, ...copy];
}

/** Passengers of the list as loaded (with an id) whose id is no longer in the list. */
export function removedPassengers(loaded: readonly Passenger[], list: readonly Passenger[]): Passenger[] {
  const kept = new Set(list.map((p) => p.id).filter(Boolean));
  return loaded.filter((p) => p.id && !kept.has(p.id));
}

export function emptyPassenger(): Passenger {
  return { firstName: '', lastName: '', email: '', phone: '', additionalPhone: '', individual: false, checked: false };
}

/** The dialog's check: null when the passenger may be kept, else the message. */
export function passengerProblem(draft: Pick<Passenger, 'email' | 'firstName' | 'lastName' | 'phone'>): string | null {
  const blank = ([['email', 'Email'], ['firstName', 'Name'], ['lastName', 'Lastname'], ['phone', 'Phone']] as const)
    .filter(([key]) => textOf(draft[key]).trim() === '')
    .map(([, label]) => label);
  if (blank.length > 0) return `Complete: ${blank.join(', ')}.`;
  if (!/^\S+@\S+\.\S+$/.test(textOf(draft.email).trim())) return 'Enter a valid passenger email.';
  return null;
}

export function trimPassenger(p: Passenger): Passenger {
  const out: Passenger = { ...p };
  for (const k of contactKeys) out[k] = textOf(p[k]).trim();
  return out;
}

// ---------------------------------------------------------------- saved cards

type Card = Record<string, unknown>;

function first(...values: unknown[]): string {
  for (const v of values) if (v !== null && v !== undefined && String(v).trim() !== '') return String(v).trim();
  return '';
}

/** "{brand} •••• {last4}", or the brand alone without a last four. */
export function cardLabel(method: Card): string {
  const card = (method.card && typeof method.card === 'object' ? method.card : {}) as Card;
  const brand = first(card.brand, method.brand, method.cardBrand, method.type) || 'Card';
  const last4 = first(card.last4, method.last4, method.cardLast4);
  return last4 ? `${brand} •••• ${last4}` : brand;
}

/** "Exp MM/YY" (when both are known) and the merchant, joined with " • ". */
export function cardDetails(method: Card): string {
  const card = (method.card && typeof method.card === 'object' ? method.card : {}) as Card;
  const month = first(card.exp_month, method.expMonth, method.exp_month);
  const year = first(card.exp_year, method.expYear, method.exp_year);
  const parts: string[] = [];
  if (month && year) parts.push(`Exp ${month.padStart(2, '0')}/${year.slice(-2)}`);
  const merchant = first(method.merchant);
  if (merchant) parts.push(merchant);
  return parts.length ? parts.join(' • ') : 'Saved payment method';
}

export function cardIsDefault(method: Card): boolean {
  return method.default === true || method.isDefault === true;
}

export const testScenarios: readonly { value: string; label: string }[] = [
  { value: 'charge_customer_fail', label: 'Charge fails later' },
  { value: 'visa', label: 'Visa success' },
  { value: 'authentication_required', label: 'Authentication required' },
];
