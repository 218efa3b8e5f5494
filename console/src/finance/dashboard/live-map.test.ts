import { describe, expect, it } from 'vitest';
import { driverViews } from './driver-view';
import { companyCenter, defaultCenter, driverFeatures, driversFit, routeFeatures } from './live-map';

describe('live map rules', () => {
  const [a, b, zero] = driverViews([
    { uid: 'a', lat: 40.7, lng: -74 },
    { uid: 'b', position: { lat: 40.8, lng: -73.9 } },
    { uid: 'z', lat: 0, lng: 0 },
  ]);
  const centre = { lat: 41, lng: -73 };

  it.each([
    ['no positioned driver: the company at zoom 8', [zero], { kind: 'ease', center: centre, zoom: 8 }],
    ['one: it at zoom 13', [a, zero], { kind: 'ease', center: { lat: 40.7, lng: -74 }, zoom: 13 }],
    ['several: all of them, 70 px inside, at most zoom 13, 700 ms', [a, b, zero],
      { kind: 'bounds', points: [{ lat: 40.7, lng: -74 }, { lat: 40.8, lng: -73.9 }], padding: 70, maxZoom: 13, duration: 700 }],
  ])('%s', (_name, drivers, expected) => {
    expect(driversFit(drivers, centre)).toEqual(expected);
  });

  it('draws only positioned drivers; a route needs two points', () => {
    expect(driverFeatures([a, zero, b]).features.map((f) => (f.properties as { key: string }).key)).toEqual(['a', 'b']);
    expect(routeFeatures([{ lat: 1, lng: 2 }]).features).toEqual([]);
    expect(routeFeatures([{ lat: 1, lng: 2 }, { lat: 3, lng: 4 }]).features[0].geometry).toEqual({ type: 'LineString', coordinates: [[2, 1], [4, 3]] });
  });

  it.each([
    ['the default profile\'s covered area', [{ coordinates: { lat: 1, lng: 1 } }, { default: true, coveredArea: { coordinates: { lat: 2, lng: 3 } }, coordinates: { lat: 9, lng: 9 } }], { lat: 2, lng: 3 }],
    ['else its coordinates', [{ isDefault: true, coordinates: { lat: 4, lng: 5 } }], { lat: 4, lng: 5 }],
    ['else its location', [{ location: { latitude: 6, longitude: 7 } }], { lat: 6, lng: 7 }],
    ['no profile', [], defaultCenter],
    ['a profile without a place', [{ name: 'x' }], defaultCenter],
  ])('company centre: %s', (_name, profiles, expected) => {
    expect(companyCenter(profiles)).toEqual(expected);
  });
});
