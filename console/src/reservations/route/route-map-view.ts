/**
 * The route map's drawing surface on the vector map renderer: one GeoJSON line
 * source and layer for the route, HTML markers for pickup, stops and drop-off.
 * The one module of the reservations feature that imports the renderer.
 */
import maplibregl from 'maplibre-gl';
import 'maplibre-gl/dist/maplibre-gl.css';
import type { LatLng } from '@/platform/types';

export const routeSourceId = 'reservation-route';
export const routeLayerId = 'reservation-route-line';
/** The console's accent gold. */
export const routeLineColor = '#c9a227';

export interface MarkerPlace {
  kind: 'pickup' | 'stop' | 'dropoff';
  text: string;
  point: LatLng;
}

export interface RouteMapView {
  /** Resolves when the style has loaded and the route layer is in place; rejects on an earlier failure. */
  readonly ready: Promise<void>;
  setMarkers(places: readonly MarkerPlace[]): void;
  setLine(points: readonly LatLng[]): void;
  remove(): void;
}

type LineFeature = { type: 'Feature'; properties: Record<string, never>; geometry: { type: 'LineString'; coordinates: number[][] } };

const lineOf = (points: readonly LatLng[]): LineFeature => ({
  type: 'Feature',
  properties: {},
  geometry: { type: 'LineString', coordinates: points.map((p) => [p.lng, p.lat]) },
});

export function createRouteMapView(container: HTMLElement, styleUrl: string): RouteMapView {
  const map = new maplibregl.Map({
    container,
    style: styleUrl,
    center: [-98.5795, 39.8283],
    zoom: 3.5,
    attributionControl: false,
  });
  map.addControl(new maplibregl.NavigationControl({ showCompass: false }), 'top-right');
  let markers: maplibregl.Marker[] = [];
  let loaded = false;

  const ready = new Promise<void>((resolve, reject) => {
    map.once('load', () => {
      loaded = true;
      map.addSource(routeSourceId, { type: 'geojson', data: lineOf([]) });
      map.addLayer({
        id: routeLayerId,
        type: 'line',
        source: routeSourceId,
        layout: { 'line-join': 'round', 'line-cap': 'round' },
        paint: { 'line-color': routeLineColor, 'line-width': 5, 'line-opacity': 0.92 },
      });
      resolve();
    });
    map.on('error', (event: { error?: Error }) => {
      if (!loaded) reject(event.error ?? new Error(''));
    });
  });
  // A rejection nobody awaits yet is still the component's to report.
  ready.catch(() => undefined);

  return {
    ready,
    setMarkers(places) {
      for (const marker of markers) marker.remove();
      markers = places.map((place) => {
        const element = document.createElement('div');
        element.className = `reservation-map-marker ${place.kind}`;
        element.textContent = place.text;
        element.setAttribute('aria-label', place.kind === 'pickup' ? 'Pickup' : place.kind === 'dropoff' ? 'Drop-off' : `Stop ${place.text}`);
        return new maplibregl.Marker({ element, anchor: 'center' }).setLngLat([place.point.lng, place.point.lat]).addTo(map);
      });
    },
    setLine(points) {
      const source = map.getSource(routeSourceId) as maplibregl.GeoJSONSource | undefined;
      source?.setData(lineOf(points));
      if (points.length === 0) return;
      const bounds = new maplibregl.LngLatBounds();
      for (const point of points) bounds.extend([point.lng, point.lat]);
      map.fitBounds(bounds, { padding: 58, maxZoom: 13, animate: false });
    },
    remove() {
      for (const marker of markers) marker.remove();
      markers = [];
      map.remove();
    },
  };
}
