// Builds the local backend's bundled administrative boundaries (backend/src/geo/boundaries_data.cc)
// from the unprojected US atlas (us-atlas counties-10m.json, read with topojson-client): the region's
// counties, New York City as the merge of its five boroughs, New York and New Jersey, the nation, and
// one hand-drawn New Jersey city. Simplified so the committed file stays small.
//   node scripts/boundaries.mjs           writes the file
//   node scripts/boundaries.mjs --check   fails when the committed file differs from a fresh build
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { feature, merge } from 'topojson-client';

const require = createRequire(import.meta.url);
const atlas = require('us-atlas/counties-10m.json');
const output = fileURLToPath(new URL('../../backend/src/geo/boundaries_data.cc', import.meta.url));

const boroughs = { '36005': 'Bronx', '36047': 'Kings', '36061': 'New York', '36081': 'Queens', '36085': 'Richmond' };
const neighbours = {
  '36059': 'Nassau', '36119': 'Westchester', '36103': 'Suffolk', '36087': 'Rockland',
  '34017': 'Hudson', '34013': 'Essex', '34003': 'Bergen', '34039': 'Union',
};
const states = { '36': ['New York', 'NY'], '34': ['New Jersey', 'NJ'] };

// Douglas-Peucker on one closed ring of [lng, lat] pairs.
function simplifyRing(ring, tolerance) {
  if (ring.length <= 4) return ring;
  const keep = new Uint8Array(ring.length);
  keep[0] = keep[ring.length - 1] = 1;
  const stack = [[0, ring.length - 1]];
  while (stack.length > 0) {
    const [first, last] = stack.pop();
    const [ax, ay] = ring[first];
    const [bx, by] = ring[last];
    const dx = bx - ax, dy = by - ay;
    const length = Math.hypot(dx, dy);
    let worst = -1, index = -1;
    for (let i = first + 1; i < last; i += 1) {
      const [px, py] = ring[i];
      const distance = length === 0 ? Math.hypot(px - ax, py - ay) : Math.abs(dy * px - dx * py + bx * ay - by * ax) / length;
      if (distance > worst) { worst = distance; index = i; }
    }
    if (worst > tolerance) {
      keep[index] = 1;
      stack.push([first, index], [index, last]);
    }
  }
  return ring.filter((_, i) => keep[i]);
}

const round = (digits) => (value) => Number(value.toFixed(digits));

function ringArea(ring) {
  let sum = 0;
  for (let i = 0; i + 1 < ring.length; i += 1) sum += ring[i][0] * ring[i + 1][1] - ring[i + 1][0] * ring[i][1];
  return Math.abs(sum / 2);
}

// Simplified polygons; polygons whose outer ring is smaller than `minArea` square degrees are dropped.
function simplify(geometry, tolerance, minArea, digits) {
  const r = round(digits);
  const polygons = (geometry.type === 'Polygon' ? [geometry.coordinates] : geometry.coordinates)
    .map((polygon) => polygon
      .map((ring) => simplifyRing(ring, tolerance).map(([x, y]) => [r(x), r(y)]))
      .filter((ring) => ring.length >= 4))
    .filter((polygon) => polygon.length > 0 && ringArea(polygon[0]) >= minArea);
  return polygons.length === 1
    ? { type: 'Polygon', coordinates: polygons[0] }
    : { type: 'MultiPolygon', coordinates: polygons };
}

function build() {
  const features = [];
  const add = (name, categories, geometry, tolerance, minArea, digits) =>
    features.push({ type: 'Feature', properties: { name, categories }, geometry: simplify(geometry, tolerance, minArea, digits) });
  const counties = atlas.objects.counties.geometries;

  for (const [id, name] of Object.entries({ ...boroughs, ...neighbours })) {
    const county = counties.find((g) => g.id === id);
    const categories = ['administrative', 'administrative.county_level'];
    if (boroughs[id]) categories.push('administrative.district_level');
    add(`${name} County`, categories, feature(atlas, county).geometry, 0.001, 0, 5);
  }
  const city = merge(atlas, counties.filter((g) => boroughs[g.id]));
  add('New York City', ['administrative', 'administrative.city_level'], city, 0.001, 0, 5);
  for (const [id, [name]] of Object.entries(states)) {
    const state = atlas.objects.states.geometries.find((g) => g.id === id);
    add(name, ['administrative', 'administrative.country_part_level', 'administrative.state_level'],
      feature(atlas, state).geometry, 0.01, 0.001, 4);
  }
  add('United States', ['administrative', 'administrative.country_level'],
    feature(atlas, atlas.objects.nation.geometries[0]).geometry, 0.08, 0.5, 3);
  // Hoboken, drawn by hand along its streets and the river.
  features.push({
    type: 'Feature',
    properties: { name: 'Hoboken', categories: ['administrative', 'administrative.city_level'] },
    geometry: {
      type: 'Polygon',
      coordinates: [[[-74.0431, 40.7370], [-74.0271, 40.7357], [-74.0236, 40.7485], [-74.0201, 40.7590],
        [-74.0250, 40.7610], [-74.0335, 40.7515], [-74.0417, 40.7460], [-74.0431, 40.7370]]],
    },
  });
  return features;
}

function render(features) {
  const lines = features.map((f) => JSON.stringify(f));
  return [
    '// Generated by console/scripts/boundaries.mjs from us-atlas counties-10m.json: do not edit.',
    '#include "geo/boundaries.h"',
    '',
    'namespace tessaro::geo {',
    '',
    '// One GeoJSON feature per line.',
    'const char* const kBoundaryFeatures[] = {',
    ...lines.map((line) => `    R"json(${line})json",`),
    '};',
    'const size_t kBoundaryFeatureCount = sizeof(kBoundaryFeatures) / sizeof(kBoundaryFeatures[0]);',
    '',
    '}  // namespace tessaro::geo',
    '',
  ].join('\n');
}

const text = render(build());
if (process.argv.includes('--check')) {
  if (readFileSync(output, 'utf8') !== text) {
    console.error(`${output} differs from a fresh build: run node scripts/boundaries.mjs`);
    process.exit(1);
  }
  console.log('boundaries up to date');
} else {
  writeFileSync(output, text);
  console.log(`wrote ${output} (${text.length} bytes)`);
}
