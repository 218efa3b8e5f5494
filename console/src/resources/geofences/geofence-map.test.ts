import { describe, expect, it } from 'vitest';
import {
  addPoint,
  applyBoundary,
  boundaryRings,
  chooseBoundaryFeature,
  fenceFeatures,
  footerText,
  hexagon,
  movePoint,
  outerRings,
  preferredCategories,
  sanitizeRings,
  undoPoint,
  type BoundaryFeature,
} from './geofence-map';

const p = (lat: number, lng: number) => ({ lat, lng });

describe('rings and their GeoJSON', () => {
  it.each([
    ['not a list', { 0: [p(1, 2)] }, []],
    ['bad points and empty rings dropped', [[p(1, 2), { lat: 'x', lng: 3 }, { lat: NaN, lng: 1 }, null], [], 'ring', [{ lat: 1 }]], [[p(1, 2)]]],
    ['extra fields dropped', [[{ lat: 1, lng: 2, label: 'a' }]], [[p(1, 2)]]],
  ])('sanitises: %s', (_name, input, expected) => {
    expect(sanitizeRings(input)).toEqual(expected);
  });

  it('one point draws nothing, two a line, three a closed polygon in [lng, lat] with its ring index', () => {
    const collection = fenceFeatures([[p(1, 2)], [p(1, 2), p(3, 4)], [p(1, 2), p(3, 4), p(5, 6)]]);
    expect(collection.features).toEqual([
      { type: 'Feature', properties: { index: 1 }, geometry: { type: 'LineString', coordinates: [[2, 1], [4, 3]] } },
      { type: 'Feature', properties: { index: 2 }, geometry: { type: 'Polygon', coordinates: [[[2, 1], [4, 3], [6, 5], [2, 1]]] } },
    ]);
  });

  it('clicks grow the last ring; a drag replaces one point; footer counts points and rings', () => {
    let rings = addPoint([], p(1, 1));
    rings = addPoint(rings, p(2, 2));
    expect(rings).toEqual([[p(1, 1), p(2, 2)]]);
    const two = [[p(0, 0)], [p(1, 1)]];
    const after = addPoint(two, p(9, 9));
    expect(after).toEqual([[p(0, 0)], [p(1, 1), p(9, 9)]]);
    expect(two[1]).toHaveLength(1); // the input is not changed
    expect(movePoint(after, 1, 0, p(5, 5))).toEqual([[p(0, 0)], [p(5, 5), p(9, 9)]]);
    expect(footerText(after)).toBe('3 points · 2 rings');
    expect(footerText([[p(0, 0)]])).toBe('1 points · 1 ring');
  });

  it('undo removes the last point, and the ring once empty; clear-able empties stay empty', () => {
    expect(undoPoint([[p(0, 0), p(1, 1)], [p(2, 2), p(3, 3)]])).toEqual([[p(0, 0), p(1, 1)], [p(2, 2)]]);
    expect(undoPoint([[p(0, 0), p(1, 1)], [p(2, 2)]])).toEqual([[p(0, 0), p(1, 1)]]);
    expect(undoPoint([])).toEqual([]);
  });

  it('hexagon: six points a tenth of the visible span from the centre, from 0° counter-clockwise', () => {
    const ring = hexagon(p(40, -74), { lat: 2, lng: 4 });
    expect(ring).toHaveLength(6);
    expect(ring[0].lat).toBeCloseTo(40);
    expect(ring[0].lng).toBeCloseTo(-73.6);
    expect(ring[1].lat).toBeCloseTo(40 + Math.sin(Math.PI / 3) * 0.2);
    expect(ring[1].lng).toBeCloseTo(-74 + 0.5 * 0.4);
    expect(ring[3].lng).toBeCloseTo(-74.4);
    expect(ring[4].lat).toBeCloseTo(40 - Math.sin(Math.PI / 3) * 0.2);
  });
});

describe('automatic boundary', () => {
  const c = (...types: string[]) => ({ longText: 'x', shortText: 'x', types });
  const A = 'administrative.';
  it.each([
    ['sublocality first, even with a neighbourhood', [c('neighborhood'), c('sublocality_level_1'), c('locality')], ['city_level', 'district_level', 'county_level', 'state_level']],
    ['sublocality', [c('sublocality', 'political')], ['city_level', 'district_level', 'county_level', 'state_level']],
    ['neighbourhood', [c('neighborhood'), c('locality')], ['district_level', 'city_level', 'county_level', 'state_level']],
    ['locality', [c('locality'), c('administrative_area_level_2')], ['city_level', 'district_level', 'state_level', 'county_level']],
    ['postal town', [c('postal_town')], ['city_level', 'district_level', 'state_level', 'county_level']],
    ['county', [c('administrative_area_level_2'), c('administrative_area_level_1')], ['county_level']],
    ['state', [c('administrative_area_level_1'), c('country')], ['country_part_level']],
    ['country', [c('country')], ['country_level']],
    ['none of these', [c('route')], ['city_level', 'district_level', 'county_level', 'state_level', 'country_part_level', 'country_level']],
  ])('categories for a %s', (_name, components, expected) => {
    expect(preferredCategories(components)).toEqual(expected.map((level) => A + level));
  });

  const square = (x: number) => [[x, 0], [x + 1, 0], [x + 1, 1], [x, 1], [x, 0]];
  const feature = (categories: string[] | undefined, geometry: BoundaryFeature['geometry']): BoundaryFeature => ({ properties: { categories }, geometry });
  const county = feature([A + 'county_level'], { type: 'Polygon', coordinates: [square(1), square(9)] });
  const city = feature([A + 'city_level'], { type: 'MultiPolygon', coordinates: [[square(2)], [[[3, 3], [4, 4]]], [square(5)]] });
  const state = feature([A + 'state_level', A + 'country_part_level'], { type: 'Polygon', coordinates: [square(7)] });
  const bare = feature(undefined, { type: 'Point', coordinates: [1, 1] });

  it('takes the first preferred category present, else the first polygon feature', () => {
    expect(chooseBoundaryFeature([county, city, state], [A + 'district_level', A + 'city_level', A + 'county_level'])).toBe(city);
    expect(chooseBoundaryFeature([county, state], [A + 'country_part_level'])).toBe(state);
    expect(chooseBoundaryFeature([bare, state, county], [A + 'country_level'])).toBe(state);
    expect(chooseBoundaryFeature([bare], [A + 'country_level'])).toBeNull();
  });

  it('outer rings: a Polygon gives its first ring, a MultiPolygon one per polygon, unclosed, short rings dropped', () => {
    expect(outerRings(county.geometry)).toEqual([[p(0, 1), p(0, 2), p(1, 2), p(1, 1)]]);
    const rings = outerRings(city.geometry);
    expect(rings).toHaveLength(2);
    expect(rings[1][0]).toEqual(p(0, 5));
    expect(outerRings({ type: 'Polygon', coordinates: 'x' })).toEqual([]);
  });

  it('no usable polygon fails with the boundary message', () => {
    const place = { addressComponents: [c('country')] };
    expect(() => boundaryRings([bare], place)).toThrow('Could not calculate boundaries for this place.');
    expect(() => boundaryRings([], place)).toThrow('Could not calculate boundaries for this place.');
    expect(() => boundaryRings([feature([A + 'city_level'], { type: 'Polygon', coordinates: [[[1, 1], [2, 2], [1, 1]]] })], place))
      .toThrow('Could not calculate boundaries for this place.');
  });

  const place = { placeId: 'ny-the-bronx', name: 'The Bronx', formattedAddress: '', addressComponents: [c('sublocality')], location: p(40.8, -73.9) };
  const existing = [[p(0, 0), p(0, 1), p(1, 1)]];
  const added = [[p(5, 5), p(5, 6), p(6, 6)], [p(7, 7), p(7, 8), p(8, 8)]];

  it('replaces the rings and reports from index 0, or appends and reports the earlier count', () => {
    const replaced = applyBoundary(existing, added, false, place, ' typed ');
    expect(replaced.rings).toEqual(added);
    expect(replaced.event).toEqual({
      startIndex: 0,
      ringCount: 2,
      data: { name: 'The Bronx', formatted_address: 'The Bronx', reference: 'ny-the-bronx', address_components: place.addressComponents, geometry: p(40.8, -73.9) },
    });
    const appended = applyBoundary(existing, added, true, place, '');
    expect(appended.rings).toEqual([...existing, ...added]);
    expect(appended.event.startIndex).toBe(1);
    expect(appended.event.ringCount).toBe(2);
  });

  it.each([
    [{ formattedAddress: ' Bronx, NY, USA ', name: 'The Bronx' }, 'x', 'Bronx, NY, USA'],
    [{ formattedAddress: '', name: '' }, ' typed place ', 'typed place'],
    [{ formattedAddress: '', name: '' }, '  ', 'Covered area'],
  ])('area name %#', (names, typed, expected) => {
    expect(applyBoundary([], added, false, { ...place, ...names }, typed).event.data.name).toBe(expected);
  });
});
