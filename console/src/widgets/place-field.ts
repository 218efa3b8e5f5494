/**
 * The place search field's rules that need no component: the suggestion icon,
 * the label, the place record a selection yields, and where the field finds
 * its maps port (the platform's, or one a test or harness provides).
 */
import { inject, type InjectionKey } from 'vue';
import { platform } from '@/platform';
import type { MapsService, PlaceResult, PlaceSuggestion } from '@/platform/types';

export const placeFieldMessages = {
  placeholder: 'Search an address, airport, hotel, or landmark',
  noResults: 'No matching places found.',
  searchFailed: 'Google Places predictions are unavailable.',
  selectionFailed: 'The selected place could not be loaded.',
} as const;

export const placeDebounceMillis = 240;
export const minQueryLength = 2;
export const maxSuggestions = 6;

/** Place record: the form in which callers store a chosen place. */
export interface PlaceRecord {
  reference: string;
  formatted_address: string;
  description: string;
  postalCode: string | null;
  coordinates: { lat: number; lng: number } | null;
}

export const mapsServiceKey: InjectionKey<MapsService> = Symbol('maps service');

export function useMapsService(): MapsService {
  return inject(mapsServiceKey, null) ?? platform.maps;
}

export function suggestionIcon(types: readonly string[]): string {
  const has = (...words: string[]) => types.some((type) => words.some((word) => type.includes(word)));
  if (has('airport')) return 'flight';
  if (has('lodging', 'hotel')) return 'hotel';
  if (has('transit', 'train', 'bus')) return 'directions_transit';
  return 'location_on';
}

/** The full description when not blank, else main and secondary text joined by ", ". */
export function suggestionLabel(suggestion: Pick<PlaceSuggestion, 'description' | 'primary' | 'secondary'>): string {
  if (suggestion.description.trim() !== '') return suggestion.description;
  return [suggestion.primary, suggestion.secondary].filter((part) => part.trim() !== '').join(', ');
}

export function postalCodeOf(place: Pick<PlaceResult, 'addressComponents'>): string | null {
  const component = place.addressComponents.find((entry) => entry.types.includes('postal_code'));
  return component && component.longText.trim() !== '' ? component.longText : null;
}

export function placeRecord(suggestion: PlaceSuggestion, place: PlaceResult): PlaceRecord {
  const label = suggestionLabel(suggestion) || place.formattedAddress || suggestion.primary;
  return {
    reference: place.placeId || suggestion.id,
    formatted_address: label,
    description: label,
    postalCode: postalCodeOf(place),
    coordinates: place.location ? { lat: place.location.lat, lng: place.location.lng } : null,
  };
}
