/**
 * The local card field: our own inputs, accepting only the documented test
 * cards. The number never leaves this module: a test number is turned into its
 * token here and only the token, expiry and billing details go to the backend,
 * which answers with a payment method (brand, last 4, expiry, id).
 */
import type { CardBillingDetails, CardField, CardFieldOptions, CreatedPaymentMethod, PaymentsService } from '../types';
import { platformError } from '../values';
import type { LocalHttp, TokenSource } from './http';

/** Documented test cards and what charging them does. */
export const localTestCards: readonly { number: string; token: string; brand: string; outcome: string }[] = [
  { number: '4242424242424242', token: 'tok_visa', brand: 'visa', outcome: 'succeeds' },
  { number: '5555555555554444', token: 'tok_mastercard', brand: 'mastercard', outcome: 'succeeds' },
  { number: '378282246310005', token: 'tok_amex', brand: 'amex', outcome: 'succeeds' },
  { number: '4000000000000002', token: 'tok_chargeDeclined', brand: 'visa', outcome: 'is declined' },
  { number: '4000000000009995', token: 'tok_chargeDeclinedInsufficientFunds', brand: 'visa', outcome: 'is declined for insufficient funds' },
];

export const cardFieldMessages = {
  number: 'Use one of the documented test card numbers.',
  incompleteNumber: 'Your card number is incomplete.',
  expiry: "Your card's expiration date is incomplete.",
  expired: "Your card's expiration year is in the past.",
  cvc: "Your card's security code is incomplete.",
} as const;

function digits(text: string): string {
  return text.replace(/\D+/g, '');
}

interface Entry {
  number: string;
  expiry: string;
  cvc: string;
}

/** The field's error for what was typed so far ('' when complete and valid); `final` also reports empty parts. */
export function cardEntryError(entry: Entry, final: boolean, now = new Date()): string {
  const number = digits(entry.number);
  if (number.length > 0 || final) {
    if (number.length < 15) {
      if (final || number.length >= 16) return cardFieldMessages.incompleteNumber;
    } else if (!localTestCards.some((card) => card.number === number)) return cardFieldMessages.number;
  }
  const expiry = digits(entry.expiry);
  if (expiry.length === 4 || final) {
    const month = Number(expiry.slice(0, 2));
    const year = 2000 + Number(expiry.slice(2, 4));
    if (expiry.length !== 4 || month < 1 || month > 12) return cardFieldMessages.expiry;
    if (year < now.getFullYear() || (year === now.getFullYear() && month < now.getMonth() + 1)) return cardFieldMessages.expired;
  }
  const cvc = digits(entry.cvc);
  if (final && (cvc.length < 3 || cvc.length > 4)) return cardFieldMessages.cvc;
  return '';
}

function input(name: string, label: string, placeholder: string, autocomplete: AutoFill, maxLength: number): HTMLInputElement {
  const element = document.createElement('input');
  element.name = name;
  element.type = 'text';
  element.inputMode = 'numeric';
  element.autocomplete = autocomplete;
  element.placeholder = placeholder;
  element.maxLength = maxLength;
  element.setAttribute('aria-label', label);
  element.className = `tc-card-${name}`;
  return element;
}

export function mountLocalCardField(
  element: HTMLElement,
  options: CardFieldOptions,
  create: (body: Record<string, unknown>) => Promise<CreatedPaymentMethod>,
): CardField {
  const root = document.createElement('div');
  root.className = `tc-card-field tc-card-field--${options.theme}`;
  root.setAttribute('role', 'group');
  root.setAttribute('aria-label', 'Card details');
  const number = input('number', 'Card number', '4242 4242 4242 4242', 'cc-number', 23);
  const expiry = input('expiry', 'Expiration date', 'MM / YY', 'cc-exp', 7);
  const cvc = input('cvc', 'Security code', 'CVC', 'cc-csc', 4);
  root.append(number, expiry, cvc);
  element.append(root);
  const entry = (): Entry => ({ number: number.value, expiry: expiry.value, cvc: cvc.value });
  const report = () => options.onChange(cardEntryError(entry(), false));
  for (const part of [number, expiry, cvc]) part.addEventListener('input', report);

  return {
    async createPaymentMethod(billing: CardBillingDetails): Promise<CreatedPaymentMethod> {
      const error = cardEntryError(entry(), true);
      if (error) {
        options.onChange(error);
        throw platformError('card-error', error);
      }
      const card = localTestCards.find((c) => c.number === digits(number.value));
      const typed = digits(expiry.value);
      return create({
        token: card?.token,
        expMonth: Number(typed.slice(0, 2)),
        expYear: 2000 + Number(typed.slice(2, 4)),
        billingDetails: billing,
      });
    },
    destroy() {
      root.remove();
    },
  };
}

export function createLocalPayments(http: LocalHttp, token: TokenSource): PaymentsService {
  return {
    async mountCardField(_publishableKey, element, options) {
      return mountLocalCardField(element, options, async (body) => {
        const answer = await http.json<{ paymentMethod: CreatedPaymentMethod }>('POST', '/api/payments/payment-methods', { body, token });
        return answer.paymentMethod;
      });
    },
  };
}
