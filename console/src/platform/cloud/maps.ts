/**
 * The cloud adapter's maps: the Google service of the maps port, plus the Places Autocomplete
 * widget attached to a place input. The widget comes through the same loader as every other Maps
 * call of the page, so the library is fetched once whichever asks first.
 */
import { createGoogleMaps, legacyPlace, type GoogleMapsOptions } from '../maps/google';
import type { MapsService, PlaceResult } from '../maps/types';

/** What the widget asks Places for: enough for a boundary lookup and the area's name. */
export const autocompleteFields = ['address_components', 'formatted_address', 'geometry', 'name', 'types'] as const;

// The library's objects are read defensively, as in the Google service.
/* eslint-disable @typescript-eslint/no-explicit-any */
type Namespace = any;
/* eslint-enable @typescript-eslint/no-explicit-any */

/**
 * `attachAutocomplete(input, onPlace)`: once the library is there, a widget on the input reports
 * each chosen place that has a location. The returned function removes the widget's listener; a
 * library that cannot load leaves the input a plain text field.
 */
export function createAutocompleteAttacher(load: () => Promise<Namespace>): NonNullable<MapsService['attachAutocomplete']> {
  return (input, onPlace) => {
    let detached = false;
    let stop = () => {};
    void (async () => {
      const maps = await load();
      const places = typeof maps.importLibrary === 'function' ? await maps.importLibrary('places') : maps.places;
      const Autocomplete = places?.Autocomplete ?? maps.places?.Autocomplete;
      if (detached || typeof Autocomplete !== 'function') return;
      const widget = new Autocomplete(input, { fields: [...autocompleteFields] });
      const listener = widget.addListener('place_changed', () => {
        const chosen = widget.getPlace();
        const place: PlaceResult = legacyPlace(chosen && typeof chosen === 'object' ? chosen : {});
        if (place.location) onPlace(place);
      });
      stop = () => {
        listener?.remove?.();
        maps.event?.clearInstanceListeners?.(widget);
      };
    })().catch(() => {});
    return () => {
      detached = true;
      stop();
    };
  };
}

export function createCloudMaps(options: GoogleMapsOptions): MapsService {
  const google = createGoogleMaps(options);
  return { ...google, attachAutocomplete: createAutocompleteAttacher(google.loadGoogleMaps) };
}
