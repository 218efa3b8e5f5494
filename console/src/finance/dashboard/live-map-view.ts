/**
 * The live driver map's drawing surface on the vector map renderer: the driver and route sources
 * with their layers, the route's stop markers, clicks, cursor, moves and size. The one module of
 * the finance feature that imports the renderer; the panel keeps the rules.
 */
import maplibregl from 'maplibre-gl';
import 'maplibre-gl/dist/maplibre-gl.css';
import type { LatLng } from '@/platform/types';
import { failureMessage } from '@/core/failure';
import {
  boundsOf, clusterOptions, clusterZoomDurationMs, driverLayers, layerIds, mapMessages, moveDurationMs, selectionFilter,
  sourceIds, type FeatureCollection, type Fit,
} from './live-map';

export interface LiveMapHandlers {
  onSelect(key: string): void;
  /** A failure after the map came up (tiles). */
  onError(message: string): void;
}

export interface LiveMapView {
  /** Resolves once the style has loaded and the driver layers are in place. */
  readonly ready: Promise<void>;
  setDrivers(features: FeatureCollection): void;
  setSelected(key: string): void;
  setRoute(line: FeatureCollection, stops: ReadonlyArray<{ label: string; position: LatLng }>): void;
  apply(fit: Fit): void;
  flyTo(point: LatLng, minZoom: number): void;
  fitRoute(points: readonly LatLng[], padding: number, maxZoom: number): void;
  remove(): void;
}

declare global {
  interface Window {
    /** Set by end-to-end tests before the page loads: the map is then exposed for reading its sources and layers. */
    __tessaroMapHook?: boolean;
    __tessaroDashboardMap?: unknown;
  }
}

type GeoJsonData = Parameters<maplibregl.GeoJSONSource['setData']>[0];

export function createLiveMapView(
  container: HTMLElement,
  styleUrl: string,
  start: { center: LatLng; zoom: number },
  handlers: LiveMapHandlers,
): LiveMapView {
  const map = new maplibregl.Map({
    container,
    style: styleUrl,
    center: [start.center.lng, start.center.lat],
    zoom: start.zoom,
    maxPitch: 0,
    dragRotate: false,
    pitchWithRotate: false,
    attributionControl: false,
    canvasContextAttributes: { preserveDrawingBuffer: true },
  });
  map.touchZoomRotate.disableRotation();
  map.keyboard.disableRotation();
  map.addControl(new maplibregl.NavigationControl({ showCompass: false }), 'top-right');
  map.addControl(new maplibregl.AttributionControl({ compact: true }), 'bottom-right');
  if (typeof window !== 'undefined' && window.__tessaroMapHook === true) window.__tessaroDashboardMap = map;

  let selected = '';
  let drivers: FeatureCollection = { type: 'FeatureCollection', features: [] };
  let route: FeatureCollection = { type: 'FeatureCollection', features: [] };
  let stopMarkers: maplibregl.Marker[] = [];
  let loaded = false;

  const ready = new Promise<void>((resolve, reject) => {
    map.once('load', () => {
      loaded = true;
      // A flat, north-up map: no terrain, no tilt, no 3D buildings.
      if (map.getTerrain()) map.setTerrain(null);
      map.setPitch(0);
      map.setBearing(0);
      for (const layer of map.getStyle().layers ?? []) {
        if (layer.type === 'fill-extrusion') map.setLayoutProperty(layer.id, 'visibility', 'none');
      }
      map.addSource(sourceIds.route, { type: 'geojson', data: route as GeoJsonData });
      map.addSource(sourceIds.drivers, { type: 'geojson', data: drivers as GeoJsonData, ...clusterOptions });
      for (const layer of driverLayers(selected)) map.addLayer(layer as unknown as maplibregl.LayerSpecification);
      resolve();
    });
    map.on('error', (event: { error?: Error }) => {
      if (!loaded) reject(new Error(failureMessage(event.error, mapMessages.init)));
      else handlers.onError(failureMessage(event.error, mapMessages.tiles));
    });
  });
  ready.catch(() => undefined);

  map.on('click', layerIds.clusters, (event) => {
    const feature = event.features?.[0];
    const clusterId = Number(feature?.properties?.cluster_id);
    const source = map.getSource(sourceIds.drivers) as maplibregl.GeoJSONSource | undefined;
    if (!feature || !source || !Number.isFinite(clusterId)) return;
    const [lng, lat] = (feature.geometry as { coordinates: [number, number] }).coordinates;
    source.getClusterExpansionZoom(clusterId).then(
      (zoom) => map.easeTo({ center: [lng, lat], zoom, duration: clusterZoomDurationMs }),
      () => undefined,
    );
  });
  map.on('click', layerIds.point, (event) => {
    const key = event.features?.[0]?.properties?.key;
    if (typeof key === 'string' && key) handlers.onSelect(key);
  });
  for (const id of [layerIds.clusters, layerIds.point]) {
    map.on('mouseenter', id, () => { map.getCanvas().style.cursor = 'pointer'; });
    map.on('mouseleave', id, () => { map.getCanvas().style.cursor = ''; });
  }

  const resizer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => map.resize());
  resizer?.observe(container);

  function source(id: string): maplibregl.GeoJSONSource | undefined {
    return loaded ? (map.getSource(id) as maplibregl.GeoJSONSource | undefined) : undefined;
  }

  function clearStops(): void {
    for (const marker of stopMarkers) marker.remove();
    stopMarkers = [];
  }

  return {
    ready,
    setDrivers(features) {
      drivers = features;
      source(sourceIds.drivers)?.setData(features as GeoJsonData);
    },
    setSelected(key) {
      selected = key;
      if (loaded) map.setFilter(layerIds.selection, selectionFilter(key) as maplibregl.FilterSpecification);
    },
    setRoute(line, stops) {
      route = line;
      source(sourceIds.route)?.setData(line as GeoJsonData);
      clearStops();
      for (const stop of stops) {
        const element = document.createElement('div');
        element.className = 'live-route-stop';
        element.textContent = stop.label;
        stopMarkers.push(new maplibregl.Marker({ element }).setLngLat([stop.position.lng, stop.position.lat]).addTo(map));
      }
    },
    apply(fit) {
      if (fit.kind === 'ease') {
        map.easeTo({ center: [fit.center.lng, fit.center.lat], zoom: fit.zoom, duration: moveDurationMs });
        return;
      }
      const b = boundsOf(fit.points);
      if (b) map.fitBounds([[b.west, b.south], [b.east, b.north]], { padding: fit.padding, maxZoom: fit.maxZoom, duration: fit.duration });
    },
    flyTo(point, minZoom) {
      map.flyTo({ center: [point.lng, point.lat], zoom: Math.max(map.getZoom(), minZoom), duration: moveDurationMs });
    },
    fitRoute(points, padding, maxZoom) {
      const b = boundsOf(points);
      if (b) map.fitBounds([[b.west, b.south], [b.east, b.north]], { padding, maxZoom, duration: moveDurationMs });
    },
    remove() {
      resizer?.disconnect();
      clearStops();
      if (window.__tessaroDashboardMap === map) window.__tessaroDashboardMap = undefined;
      map.remove();
    },
  };
}
