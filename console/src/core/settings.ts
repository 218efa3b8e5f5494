/**
 * Deployment settings of the console, read in this one place. Values come from
 * the build (Vite `VITE_*` variables); the defaults describe the local build,
 * in which the console talks to the local backend on this machine.
 */

const env = import.meta.env;

function text(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? fallback : trimmed;
}

/** The local backend's default address; the desktop host's policy lists the same origin. */
export const defaultLocalBackendUrl = 'http://127.0.0.1:47800';

function localBackendUrl(): string {
  const configured = (env.VITE_LOCAL_BACKEND_URL ?? '').trim();
  if (configured) return configured.replace(/\/+$/, '');
  // In a browser the console is served by the local backend itself: same origin.
  if (typeof location !== 'undefined' && /^https?:$/.test(location.protocol)) return location.origin;
  return defaultLocalBackendUrl;
}

export const backendMode: 'local' | 'cloud' = env.VITE_BACKEND_MODE === 'cloud' ? 'cloud' : 'local';

export const settings = {
  backendMode,
  localBackendUrl: localBackendUrl(),
  /** Firebase web-app configuration (cloud build). */
  firebase: {
    apiKey: text(env.VITE_FIREBASE_API_KEY, ''),
    authDomain: text(env.VITE_FIREBASE_AUTH_DOMAIN, ''),
    databaseURL: text(env.VITE_FIREBASE_DATABASE_URL, ''),
    projectId: text(env.VITE_FIREBASE_PROJECT_ID, ''),
    storageBucket: text(env.VITE_FIREBASE_STORAGE_BUCKET, ''),
  },
  /** Company API base address; ends with "api/". */
  companyApiBaseUrl: text(
    env.VITE_COMPANY_API_BASE_URL,
    backendMode === 'local' ? `${localBackendUrl()}/api/` : '',
  ),
  /** Sign-in e-mail of the dispatching company's own console account. */
  operatorEmail: text(env.VITE_OPERATOR_EMAIL, 'operator@korvane.test'),
} as const;
