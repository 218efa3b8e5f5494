/**
 * The company profile editor's tabs and checks. Pure: the editor feeds it the form values and
 * what it knows about the record and the option lists, and draws the answers.
 */
import type { PickerOption } from '@/resources/reference-picker';

export type ProfileTabId = 'general' | 'coveredArea' | 'taxes' | 'notifications' | 'licenses' | 'dispatchers' | 'webwidget' | 'passengerApp';

export interface ProfileTab {
  id: ProfileTabId;
  label: string;
  icon: string;
  description: string;
  fields: string[];
}

export const profileTabs: readonly ProfileTab[] = [
  { id: 'general', label: 'General', icon: 'business', description: 'Identity, contact details, timezone and profile availability.', fields: ['name', 'address', 'phones', 'logo', 'timeZone'] },
  { id: 'coveredArea', label: 'Covered area', icon: 'map', description: 'Add, remove or refine the geographic areas served by this profile.', fields: ['coveredArea'] },
  { id: 'taxes', label: 'Taxes', icon: 'percent', description: 'Default sales tax and card-processing percentages.', fields: ['saleTax', 'creditCardFee'] },
  { id: 'notifications', label: 'Notifications', icon: 'notifications', description: 'Targets used for company booking notifications.', fields: ['mailList', 'smsPhoneTarget'] },
  { id: 'licenses', label: 'Licenses', icon: 'verified', description: 'Company licenses included on the live profile.', fields: ['licenses'] },
  { id: 'dispatchers', label: 'Dispatchers', icon: 'support_agent', description: 'Only active linked users with the dispatcher role are available.', fields: [] },
  {
    id: 'webwidget',
    label: 'Web widget',
    icon: 'widgets',
    description: 'Resources, timing, styling, analytics and legal configuration used by the booking widget.',
    fields: ['serviceTypes', 'vehicleTypes', 'merchantAccount', 'leadTime', 'editionLeadTime', 'cancelationLeadTime', 'webwidget.termsUrl', 'webwidget.websiteDomain', 'webwidget.analytics.measurementId'],
  },
  { id: 'passengerApp', label: 'Passenger app', icon: 'phone_iphone', description: 'Share the connected passenger experience and customize its logo.', fields: [] },
];

/** Labels used in "{label} is required." and the URL messages. */
export const fieldLabels: Readonly<Record<string, string>> = {
  name: 'DBA name',
  address: 'Company address',
  phones: 'Company phone numbers',
  timeZone: 'Time zone',
  saleTax: 'Sales tax',
  creditCardFee: 'Credit-card fee',
  mailList: 'Notification email',
  smsPhoneTarget: 'Notification phone',
  leadTime: 'Booking lead time',
  editionLeadTime: 'Edition lead time',
  cancelationLeadTime: 'Cancellation lead time',
  'webwidget.termsUrl': 'Terms URL',
  'webwidget.websiteDomain': 'Website domain',
};

export function isPresent(value: unknown): boolean {
  if (value === null || value === undefined) return false;
  if (Array.isArray(value)) return value.length > 0 && value.some(isPresent);
  return String(value).trim() !== '';
}

/** An absolute http or https address. */
export function isHttpUrl(value: unknown): boolean {
  if (typeof value !== 'string') return false;
  try {
    const url = new URL(value.trim());
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

/** No blanks, exactly one at-sign, a dot in the domain part. */
export function isNotificationEmail(value: unknown): boolean {
  const match = typeof value === 'string' ? /^[^\s@]+@([^\s@]+)$/.exec(value.trim()) : null;
  return !!match && match[1].includes('.');
}

export function isMeasurementId(value: unknown): boolean {
  return typeof value === 'string' && /^G-[A-Z0-9]+$/i.test(value.trim());
}

export function asList(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (value === null || value === undefined || value === '') return [];
  return String(value).split(',').map((v) => v.trim()).filter(Boolean);
}

/**
 * A multi-choice has an available choice when something is chosen and either its options are
 * still loading or a chosen value is among the options and not marked missing.
 */
export function hasAvailableChoice(chosen: unknown, options: readonly PickerOption[], loading: boolean): boolean {
  const ids = asList(chosen).map(String);
  if (ids.length === 0) return false;
  if (loading) return true;
  return ids.some((id) => options.some((o) => o.value === id && !o.missing));
}

export interface ProfileContext {
  creating: boolean;
  /** A newly chosen logo file waits for upload. */
  logoChosen: boolean;
  /** Rings of all covered areas, in order. */
  rings: readonly (readonly unknown[])[];
  dispatchAuthority: boolean;
  options: { serviceTypes: readonly PickerOption[]; vehicleTypes: readonly PickerOption[]; merchantAccount: readonly PickerOption[] };
  loading: { serviceTypes: boolean; vehicleTypes: boolean; merchantAccount: boolean };
}

/** Every failing field with its message, in tab order and field order. */
export function profileIssues(values: Record<string, unknown>, ctx: ProfileContext): Map<string, string> {
  const issues = new Map<string, string>();
  const required = (key: string) => {
    if (!isPresent(values[key])) issues.set(key, `${fieldLabels[key]} is required.`);
  };
  const url = (key: string) => {
    if (!isPresent(values[key])) issues.set(key, `${fieldLabels[key]} is required.`);
    else if (!isHttpUrl(values[key])) issues.set(key, `${fieldLabels[key]} must be a valid HTTP or HTTPS URL.`);
  };
  for (const tab of profileTabs) {
    for (const key of tab.fields) {
      switch (key) {
        case 'logo':
          if (ctx.creating && !ctx.logoChosen && !isPresent(values.logo)) issues.set(key, 'Choose a company logo.');
          break;
        case 'coveredArea':
          if (ctx.rings.length === 0 || ctx.rings.some((ring) => ring.length < 3)) issues.set(key, 'Add at least one covered area with three or more points.');
          break;
        case 'saleTax':
          if (!ctx.dispatchAuthority) required(key);
          break;
        case 'mailList':
          if (!isPresent(values.mailList)) required(key);
          else if (!isNotificationEmail(values.mailList)) issues.set(key, 'Enter a valid notification email.');
          break;
        case 'licenses':
          if (asList(values.licenses).length === 0) issues.set(key, 'Add at least one company license.');
          break;
        case 'serviceTypes':
          if (!hasAvailableChoice(values.serviceTypes, ctx.options.serviceTypes, ctx.loading.serviceTypes)) issues.set(key, 'Choose at least one available service type.');
          break;
        case 'vehicleTypes':
          if (!hasAvailableChoice(values.vehicleTypes, ctx.options.vehicleTypes, ctx.loading.vehicleTypes)) issues.set(key, 'Choose at least one available vehicle type.');
          break;
        case 'merchantAccount':
          if (ctx.options.merchantAccount.some((o) => !o.missing) && !isPresent(values.merchantAccount)) issues.set(key, 'Choose a merchant account.');
          break;
        case 'webwidget.termsUrl':
        case 'webwidget.websiteDomain':
          url(key);
          break;
        case 'webwidget.analytics.measurementId':
          if (values['webwidget.analytics.enabled'] === true && !isMeasurementId(values[key])) issues.set(key, 'Enter a valid GA4 Measurement ID beginning with G-.');
          break;
        default:
          required(key);
      }
    }
  }
  return issues;
}

export function tabOf(key: string): ProfileTab | undefined {
  return profileTabs.find((t) => t.fields.includes(key));
}

export function issueCount(issues: ReadonlyMap<string, string>, tab: ProfileTab): number {
  return tab.fields.filter((k) => issues.has(k)).length;
}

export function issueText(count: number): string {
  return count === 0 ? 'Complete' : `${count} ${count === 1 ? 'issue' : 'issues'}`;
}

/**
 * The field to reveal: the given key when it belongs to a tab, else the first invalid one; and the
 * tab to show (with no invalid field, the first tab with issues).
 */
export function chooseInvalid(issues: ReadonlyMap<string, string>, preferred?: string): { key: string; tab: ProfileTabId } {
  if (preferred) {
    const tab = tabOf(preferred);
    if (tab) return { key: preferred, tab: tab.id };
  }
  for (const tab of profileTabs) for (const key of tab.fields) if (issues.has(key)) return { key, tab: tab.id };
  const withIssues = profileTabs.find((t) => issueCount(issues, t) > 0);
  return { key: '', tab: withIssues?.id ?? 'general' };
}
