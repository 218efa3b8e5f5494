/** The maps port and its two adapters. */
export type * from './types';
export { createGoogleMaps, createGoogleMapsLoader, createMapScriptWait, mapsMessages, mapsScriptUrl } from './google';
export { createLocalMaps } from './local';
export { boundaryMessages, createBoundaryLookup } from './boundaries';
