/**
 * Deployment settings of the console, read in this one place. Values come from
 * the build (Vite `VITE_*` variables); the defaults describe the local build,
 * in which the console talks to the local backend on this machine. Where the
 * platform itself connects is read by platform/settings and repeated here.
 */
import { platformSettings } from '@/platform/settings';

const env = import.meta.env;

function text(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? fallback : trimmed;
}

export const settings = {
  ...platformSettings,
  /** Company API base address; ends with "api/". */
  companyApiBaseUrl: text(
    env.VITE_COMPANY_API_BASE_URL,
    platformSettings.backendMode === 'local' ? `${platformSettings.localBackendUrl}/api/` : '',
  ),
  /** Sign-in e-mail of the dispatching company's own console account. */
  operatorEmail: text(env.VITE_OPERATOR_EMAIL, 'operator@korvane.test'),
  /** Host of the booking-widget loader placed into a profile's embed code. */
  widgetHost: text(env.VITE_WIDGET_HOST, 'https://widget.korvane.test'),
  /** Base of the passenger-app share links; empty: the page's origin when it is http(s). */
  passengerShareBaseUrl: (env.VITE_PASSENGER_SHARE_BASE_URL ?? '').trim(),
} as const;
