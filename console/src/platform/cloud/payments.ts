/** Card entry through Stripe: its card field, loaded with the merchant's publishable key. */
import { loadStripe, type StripeCardElementOptions } from '@stripe/stripe-js';
import type { CardField, PaymentsService } from '../types';
import { platformError } from '../values';

function cardStyle(theme: 'light' | 'dark'): StripeCardElementOptions['style'] {
  const dark = theme === 'dark';
  return {
    base: {
      color: dark ? '#e5e7eb' : '#111827',
      iconColor: dark ? '#9ca3af' : '#6b7280',
      fontFamily: 'Roboto, system-ui, sans-serif',
      fontSize: '15px',
      '::placeholder': { color: dark ? '#6b7280' : '#9ca3af' },
    },
    invalid: { color: dark ? '#f87171' : '#b91c1c', iconColor: dark ? '#f87171' : '#b91c1c' },
  };
}

export function createStripePayments(): PaymentsService {
  return {
    async mountCardField(publishableKey, element, options): Promise<CardField> {
      const stripe = await loadStripe(publishableKey);
      if (!stripe) throw platformError('unavailable', 'Stripe could not be initialized.');
      const card = stripe.elements().create('card', { style: cardStyle(options.theme), hidePostalCode: true });
      card.mount(element);
      card.on('change', (event) => options.onChange(event.error?.message ?? ''));
      return {
        async createPaymentMethod(billing) {
          const result = await stripe.createPaymentMethod({ type: 'card', card, billing_details: billing });
          if (result.error || !result.paymentMethod) {
            throw platformError('card-error', result.error?.message || 'Stripe did not return a payment method.');
          }
          const method = result.paymentMethod;
          return {
            id: method.id,
            brand: method.card?.brand ?? '',
            last4: method.card?.last4 ?? '',
            expMonth: method.card?.exp_month ?? null,
            expYear: method.card?.exp_year ?? null,
          };
        },
        destroy() {
          card.destroy();
        },
      };
    },
  };
}
