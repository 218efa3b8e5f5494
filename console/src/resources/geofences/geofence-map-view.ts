/**
 * The geofence map's drawing surface on the vector map renderer: the fence source with its fill and
 * line layers, one draggable marker per point, clicks, movements and fitting. The one module of the
 * resources feature that imports the renderer; the component keeps the rules.
 */
import maplibregl from 'maplibre-gl';
import 'maplibre-gl/dist/maplibre-gl.css';
import type { LatLng } from '@/platform/types';
import {
  fenceFeatures,
  fenceFillColor,
  fenceFillLayerId,
  fenceFillOpacity,
  fenceLineColor,
  fenceLineLayerId,
  fenceLineWidth,
  fenceSourceId,
  fitOptions,
  ringBounds,
  type Ring,
  type VisibleSpan,
} from './geofence-map';

export interface GeofenceMapHandlers {
  onClick(point: LatLng): void;
  onMoveEnd(center: LatLng, zoom: number): void;
  onDragEnd(ringIndex: number, pointIndex: number, point: LatLng): void;
}

export interface GeofenceMapView {
  /** Resolves once the style has loaded and the fence layers are in place. */
  readonly ready: Promise<void>;
  draw(rings: readonly Ring[], draggable: boolean): void;
  fit(rings: readonly Ring[]): void;
  flyTo(point: LatLng, zoom: number): void;
  center(): LatLng;
  span(): VisibleSpan;
  remove(): void;
}

export function createGeofenceMapView(
  container: HTMLElement,
  styleUrl: string,
  start: { center: LatLng; zoom: number },
  handlers: GeofenceMapHandlers,
): GeofenceMapView {
  const map = new maplibregl.Map({
    container,
    style: styleUrl,
    center: [start.center.lng, start.center.lat],
    zoom: start.zoom,
    attributionControl: false,
    // Pixels stay readable (screenshots, pixel checks in tests).
    canvasContextAttributes: { preserveDrawingBuffer: true },
  });
  map.addControl(new maplibregl.NavigationControl({ showCompass: false }), 'top-right');
  let markers: maplibregl.Marker[] = [];
  let markerShape = '';

  const ready = new Promise<void>((resolve, reject) => {
    let loaded = false;
    map.once('load', () => {
      loaded = true;
      map.addSource(fenceSourceId, { type: 'geojson', data: fenceFeatures([]) });
      map.addLayer({ id: fenceFillLayerId, type: 'fill', source: fenceSourceId, paint: { 'fill-color': fenceFillColor, 'fill-opacity': fenceFillOpacity } });
      map.addLayer({ id: fenceLineLayerId, type: 'line', source: fenceSourceId, paint: { 'line-color': fenceLineColor, 'line-width': fenceLineWidth } });
      resolve();
    });
    map.on('error', (event: { error?: Error }) => {
      if (!loaded) reject(event.error ?? new Error(''));
    });
  });
  ready.catch(() => undefined);

  map.on('click', (event) => handlers.onClick({ lat: event.lngLat.lat, lng: event.lngLat.lng }));
  map.on('moveend', () => {
    const c = map.getCenter();
    handlers.onMoveEnd({ lat: c.lat, lng: c.lng }, map.getZoom());
  });

  function clearMarkers(): void {
    for (const marker of markers) marker.remove();
    markers = [];
    markerShape = '';
  }

  return {
    ready,
    draw(rings, draggable) {
      (map.getSource(fenceSourceId) as maplibregl.GeoJSONSource | undefined)?.setData(fenceFeatures(rings) as Parameters<maplibregl.GeoJSONSource["setData"]>[0]);
      // A drag or a moved point keeps the rings' shape: moving the existing markers costs far
      // less than rebuilding thousands of them (each handler knows its ring and point already).
      const shape = `${draggable}:${rings.map((ring) => ring.length).join(',')}`;
      if (shape === markerShape && markers.length > 0) {
        let at = 0;
        for (const ring of rings) {
          for (const point of ring) {
            const marker = markers[at++];
            const current = marker.getLngLat();
            if (current.lng !== point.lng || current.lat !== point.lat) marker.setLngLat([point.lng, point.lat]);
          }
        }
        return;
      }
      clearMarkers();
      markerShape = shape;
      rings.forEach((ring, ringIndex) => {
        ring.forEach((point, pointIndex) => {
          const element = document.createElement('button');
          element.type = 'button';
          element.className = 'rate-geofence-vertex';
          element.title = `Fence point ${pointIndex + 1}`;
          // A press on a point is not a click on the map.
          element.addEventListener('click', (event) => event.stopPropagation());
          const marker = new maplibregl.Marker({ element, draggable }).setLngLat([point.lng, point.lat]).addTo(map);
          if (draggable) {
            marker.on('dragend', () => {
              const at = marker.getLngLat();
              handlers.onDragEnd(ringIndex, pointIndex, { lat: at.lat, lng: at.lng });
            });
          }
          markers.push(marker);
        });
      });
    },
    fit(rings) {
      const bounds = ringBounds(rings);
      if (!bounds) return;
      map.fitBounds([[bounds.west, bounds.south], [bounds.east, bounds.north]], { ...fitOptions });
    },
    flyTo(point, zoom) {
      map.flyTo({ center: [point.lng, point.lat], zoom });
    },
    center() {
      const c = map.getCenter();
      return { lat: c.lat, lng: c.lng };
    },
    span() {
      const b = map.getBounds();
      return { lat: b.getNorth() - b.getSouth(), lng: b.getEast() - b.getWest() };
    },
    remove() {
      clearMarkers();
      map.remove();
    },
  };
}
