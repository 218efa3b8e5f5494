/**
 * Covered areas of a company profile: documents of its `areas` subcollection, edited on the map as
 * one flat list of rings in area order. Pure operations; the editor keeps the list.
 */
import { readPolygons } from '@/resources/resource-form';
import type { LatLng } from '@/resources/resource-repository';

export interface CoveredArea {
  /** Document id, when the area was loaded or written before. */
  id?: string;
  /** The document's other fields (`name`, `formatted_address`, `geometry`, place data). */
  data: Record<string, unknown>;
  rings: LatLng[][];
}

/** Areas from loaded documents; a document without a polygon is no area. */
export function areasFromDocuments(docs: readonly { id: string; data: Record<string, unknown> }[]): CoveredArea[] {
  const out: CoveredArea[] = [];
  for (const doc of docs) {
    const rings = readPolygons(doc.data);
    if (rings.length === 0) continue;
    const { paths: _paths, path: _path, ...data } = doc.data;
    out.push({ id: doc.id, data, rings });
  }
  return out;
}

export function flatRings(areas: readonly CoveredArea[]): LatLng[][] {
  return areas.flatMap((a) => a.rings);
}

/**
 * The map's flat ring list dealt back to the areas in order, each taking as many rings as it had
 * (an area left with none is dropped); rings beyond the last area become new areas, one ring each.
 */
export function dealRings(areas: readonly CoveredArea[], rings: readonly LatLng[][]): CoveredArea[] {
  const out: CoveredArea[] = [];
  let at = 0;
  for (const area of areas) {
    const taken = rings.slice(at, at + area.rings.length);
    at += area.rings.length;
    if (taken.length > 0) out.push({ ...area, rings: taken.map((r) => [...r]) });
  }
  for (; at < rings.length; at += 1) out.push({ data: {}, rings: [[...rings[at]]] });
  return out;
}

/**
 * A boundary the map created from a place: the areas holding rings start … start+count-1 give way to
 * one area with the place data and exactly those rings, at the first replaced area's position (at
 * the end when the rings follow every existing area).
 */
export function replaceWithBoundary(areas: readonly CoveredArea[], rings: readonly LatLng[][], start: number, count: number, place: Record<string, unknown>): CoveredArea[] {
  const dealt = dealRings(areas, rings);
  const boundary: CoveredArea = { data: { ...place }, rings: rings.slice(start, start + count).map((r) => [...r]) };
  const out: CoveredArea[] = [];
  let at = 0;
  let placed = false;
  for (const area of dealt) {
    const first = at;
    const last = at + area.rings.length - 1;
    at += area.rings.length;
    const overlaps = last >= start && first < start + count;
    if (!overlaps) {
      out.push(area);
      continue;
    }
    if (!placed) {
      out.push(boundary);
      placed = true;
    }
  }
  if (!placed) out.push(boundary);
  return out;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function finite(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : null;
}

/** An area's stored fields with the fallbacks for area number n (from 1). */
export function areaFields(area: CoveredArea, n: number, center: LatLng): Record<string, unknown> {
  const fallback = `Covered area ${n}`;
  const name = text(area.data.name) || text(area.data.formatted_address) || fallback;
  const address = text(area.data.formatted_address) || text(area.data.name) || fallback;
  const stored = area.data.geometry as { lat?: unknown; lng?: unknown } | undefined;
  const first = area.rings[0]?.[0];
  const geometry = stored && typeof stored === 'object' && finite(stored.lat) !== null && finite(stored.lng) !== null
    ? stored
    : { lat: finite(first?.lat) ?? center.lat, lng: finite(first?.lng) ?? center.lng };
  return { ...area.data, name, formatted_address: address, geometry };
}

/** What the company API takes as `__areas` when a profile is created. */
export function areasForSave(areas: readonly CoveredArea[], center: LatLng): Record<string, unknown>[] {
  return areas.map((area, i) => ({ ...areaFields(area, i + 1, center), paths: area.rings.map((r) => r.map((p) => ({ lat: p.lat, lng: p.lng }))) }));
}

/** The document written by `syncAfterSave`: `paths` as the map "0", "1", … of rings. */
export function areaDocument(area: CoveredArea, n: number, center: LatLng): Record<string, unknown> {
  const paths: Record<string, LatLng[]> = {};
  area.rings.forEach((ring, i) => {
    paths[String(i)] = ring.map((p) => ({ lat: p.lat, lng: p.lng }));
  });
  return { ...areaFields(area, n, center), paths };
}

export function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

/** "{n} polygon(s) · {m} points". */
export function ringSummary(rings: readonly (readonly LatLng[])[]): string {
  const points = rings.reduce((n, r) => n + r.length, 0);
  return `${plural(rings.length, 'polygon', 'polygons')} · ${points} points`;
}

export interface AreaSyncPort {
  newId(): string;
  set(id: string, data: Record<string, unknown>): Promise<void>;
  remove(id: string): Promise<void>;
}

/**
 * Writes every area in order (a full set, at its own id or a new one), then deletes each loaded
 * document that was not written. Answers the written ids, which become the loaded ids. A failing
 * write stops here: areas already written stay.
 */
export async function syncAreas(areas: CoveredArea[], loadedIds: readonly string[], center: LatLng, port: AreaSyncPort): Promise<string[]> {
  const written: string[] = [];
  for (const [i, area] of areas.entries()) {
    const id = area.id ?? port.newId();
    await port.set(id, areaDocument(area, i + 1, center));
    area.id = id;
    written.push(id);
  }
  for (const id of loadedIds) if (!written.includes(id)) await port.remove(id);
  return written;
}
