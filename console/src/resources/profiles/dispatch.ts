/**
 * Dispatch authority of a company profile: the operator account, an approved TLC base claim, or an
 * approved and funded commercial partnership. Such a profile uses the system TLC taxes, which the
 * backend applies; the console only shows them and stores the sales tax as 8.875.
 */
import { getByPath } from '@/resources/resource-repository';

export const dispatchSalesTax = 8.875;

function approved(record: Record<string, unknown> | null, key: string): boolean {
  return getByPath(record, `${key}.status`) === 'approved'
    && getByPath(record, `${key}.dispatchEligible`) === true
    && getByPath(record, `${key}.dispatchEnabled`) === true;
}

export function hasDispatchAuthority(userEmail: string | null | undefined, operatorEmail: string, record: Record<string, unknown> | null): boolean {
  const email = (userEmail ?? '').trim().toLowerCase();
  if (email !== '' && email === operatorEmail.trim().toLowerCase()) return true;
  if (approved(record, 'tlcBaseClaim')) return true;
  return approved(record, 'commercialPartner') && getByPath(record, 'commercialPartner.paymentStatus') === 'funded';
}

export interface TaxSummary {
  title: string;
  value: string;
  basis: string;
  note: string;
}

export const tlcTaxSummaries: readonly TaxSummary[] = [
  { title: 'Sales tax', value: '8.875%', basis: 'of taxable total', note: 'System default TLC tax · Enabled' },
  { title: 'Black Car Fund', value: '2.25%', basis: 'of base rate · non-taxable · charged at the end', note: 'System default TLC tax · Enabled' },
];

export const tlcFees: readonly { name: string; amount: string }[] = [
  { name: 'NYS Congestion Surcharge (south of 96th St)', amount: '$2.75' },
  { name: 'MTA CRZ Surcharge', amount: '$0.75' },
  { name: 'La Guardia Airport Port Authority Fee', amount: '$3.50' },
  { name: 'JFK Airport Port Authority Fee', amount: '$3.50' },
  { name: 'Newark Liberty International Airport Port Authority Fee', amount: '$3.50' },
];

export const tlcFeesNote = 'System defaults · Enabled · Applied once when pickup, drop-off, a stop, or the route enters either MTA fence';
