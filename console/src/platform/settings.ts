/**
 * Where the platform connects, read from the build (Vite `VITE_*` variables).
 * The defaults describe the local build, which talks to the local backend on
 * this machine. The console's other deployment settings are in core/settings.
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

const localUrl = localBackendUrl();

export const platformSettings = {
  backendMode,
  localBackendUrl: localUrl,
  /** Host of the public NYC Open Data resources read for TLC checks (cloud build). */
  openDataHost: text(env.VITE_OPEN_DATA_HOST, 'data.cityofnewyork.us'),
  /** Maps: the browser key of the cloud build, and the vector map style's address. */
  maps: {
    googleMapsKey: text(env.VITE_GOOGLE_MAPS_KEY, ''),
    styleUrl: text(env.VITE_MAP_STYLE_URL, backendMode === 'cloud' ? 'https://tiles.openfreemap.org/styles/liberty' : `${localUrl}/styles/liberty`),
    /** Administrative boundaries ("part-of"): the hosted service, or the local backend's bundled ones. */
    boundariesUrl: text(env.VITE_BOUNDARIES_URL, backendMode === 'cloud' ? 'https://api.geoapify.com' : localUrl),
    geoapifyKey: text(env.VITE_GEOAPIFY_KEY, 'local'),
  },
  /** Firebase web-app configuration (cloud build). */
  firebase: {
    apiKey: text(env.VITE_FIREBASE_API_KEY, ''),
    authDomain: text(env.VITE_FIREBASE_AUTH_DOMAIN, ''),
    databaseURL: text(env.VITE_FIREBASE_DATABASE_URL, ''),
    projectId: text(env.VITE_FIREBASE_PROJECT_ID, ''),
    storageBucket: text(env.VITE_FIREBASE_STORAGE_BUCKET, ''),
  },
} as const;
