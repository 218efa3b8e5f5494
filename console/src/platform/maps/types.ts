/**
 * The maps port: place suggestions and details, geocoding, driving directions
 * and the address of the vector map style. The cloud adapter speaks to the
 * Google Maps browser library; the local adapter to the local backend's
 * stand-ins. Callers get plain records and the same failure texts from both.
 */

export interface LatLng {
  lat: number;
  lng: number;
}

export interface AddressComponent {
  longText: string;
  shortText: string;
  types: string[];
}

/** One suggestion for typed text. `raw` is the provider's own object, handed back for details. */
export interface PlaceSuggestion {
  id: string;
  primary: string;
  secondary: string;
  /** Full description; may be blank (callers apply their label rule). */
  description: string;
  types: string[];
  /** Which provider interface gave it: the newer suggestion interface or the older prediction service. */
  source: 'suggestions' | 'predictions';
  raw: unknown;
}

/** A found place: details of a suggestion, or a geocoding result. */
export interface PlaceResult {
  placeId: string;
  name: string;
  formattedAddress: string;
  location: LatLng | null;
  types: string[];
  addressComponents: AddressComponent[];
}

/**
 * One field's place search: the provider library is obtained once per search,
 * and an autocomplete session groups the suggestions that lead to one selection.
 */
export interface PlaceSearch {
  suggest(query: string): Promise<PlaceSuggestion[]>;
  details(suggestion: PlaceSuggestion): Promise<PlaceResult>;
  /** Starts a new autocomplete session (after every completed selection). */
  newSession(): void;
}

export interface GeocodeAnswer {
  status: string;
  results: PlaceResult[];
}

/** A routing point: coordinates, or address text the provider geocodes itself. */
export type RoutePoint = LatLng | string;

export interface DirectionsRequest {
  origin: RoutePoint;
  destination: RoutePoint;
  /** Stopovers, in order. */
  waypoints: RoutePoint[];
}

export interface RouteLeg {
  distanceMeters: number;
  distanceText: string;
  durationSeconds: number;
  start: LatLng | null;
  end: LatLng | null;
}

export interface DirectionsAnswer {
  status: string;
  /** Present when the status is "OK" and a route was found. */
  route: { legs: RouteLeg[]; path: LatLng[] } | null;
}

/** A boundary containing the asked point: its categories and a Polygon or MultiPolygon in [lng, lat]. */
export interface BoundaryFeatureRecord {
  type?: string;
  properties?: { categories?: unknown; [key: string]: unknown } | null;
  geometry?: { type?: unknown; coordinates?: unknown } | null;
}

export interface BoundaryAnswer {
  features: BoundaryFeatureRecord[];
}

export interface MapsService {
  /** Who provides places (the field's footer: the provider's attribution, or the offline note). */
  readonly provider: 'google' | 'offline';
  /** Address of the vector map style. */
  readonly styleUrl: string;
  createPlaceSearch(): PlaceSearch;
  geocode(address: string): Promise<GeocodeAnswer>;
  /** The addresses at a point, nearest first; absent where the provider has no reverse geocoder (offline). */
  reverseGeocode?(point: LatLng): Promise<GeocodeAnswer>;
  /**
   * Driving directions. `caller` "map" is the route map, which waits for a maps
   * script that is still loading instead of using the shared loader.
   */
  directions(request: DirectionsRequest, caller?: 'form' | 'map'): Promise<DirectionsAnswer>;
  /** Administrative boundaries containing a point; a failing status throws "Boundary service failed ({status})." */
  boundariesPartOf?(point: LatLng): Promise<BoundaryAnswer>;
  /**
   * The provider's own autocomplete widget on a text input (cloud only): reports each chosen place
   * that has a location; the returned function detaches it.
   */
  attachAutocomplete?(input: HTMLInputElement, onPlace: (place: PlaceResult) => void): () => void;
}
