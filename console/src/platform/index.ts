/**
 * The platform the console runs on, chosen by the build's backend mode. The
 * mode is compared as a build-time constant so that the local build leaves the
 * cloud adapter, and with it the Firebase SDK, out of the bundle. Nothing here
 * imports from outside this folder (the lint enforces it).
 */
import { deferredPlatform } from './deferred';
import { createLocalPlatform } from './local';
import { createGoogleMaps } from './maps/google';
import { platformSettings } from './settings';
import type { Platform } from './types';

export type * from './types';

export const platform: Platform =
  import.meta.env.VITE_BACKEND_MODE === 'cloud'
    ? deferredPlatform(
      'cloud',
      () => import('./cloud').then((m) => m.createCloudPlatform(platformSettings.firebase)),
      createGoogleMaps({ key: platformSettings.maps.googleMapsKey, styleUrl: platformSettings.maps.styleUrl }),
    )
    : createLocalPlatform({ baseUrl: platformSettings.localBackendUrl, mapStyleUrl: platformSettings.maps.styleUrl });
