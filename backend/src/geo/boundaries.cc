/*
 * Finds which bundled boundary features contain a point. The generated GeoJSON strings are parsed
 * once into boundary_features(), and indexed() derives a bounding box and an approximate area for
 * each feature. boundaries_part_of filters features by box, confirms each candidate with an
 * even-odd test on its polygons, and sorts the hits smallest first. handle_boundaries_route checks
 * the lat and lon parameters and returns that collection. Both caches are function-local statics
 * built on first use, and the index holds pointers into the parsed list.
 */
#include "geo/boundaries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace tessaro::geo {

namespace {

// One box and area per feature, built once by indexed(). The box starts inverted so that the first
// point sets every side; a feature with no points keeps it inverted and is never matched.
struct Indexed {
  const Json* feature;
  double area = 0;  // square degrees of the outer rings less holes: only for ordering
  double west = 180, south = 90, east = -180, north = -90;
};

// The polygons of a feature: Polygon → one, MultiPolygon → each.
std::vector<const Json*> polygons_of(const Json& geometry) {
  std::vector<const Json*> out;
  const Json& coordinates = geometry["coordinates"];
  if (geometry["type"] == "Polygon") out.push_back(&coordinates);
  else
    for (const Json& polygon : coordinates) out.push_back(&polygon);
  return out;
}

// Shoelace formula. GeoJSON rings repeat their first point last, so the pairs (i, i+1) cover every
// edge; the result is unsigned, so winding order does not matter.
double ring_area(const Json& ring) {
  double sum = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    sum += ring[i][0].get<double>() * ring[i + 1][1].get<double>() - ring[i + 1][0].get<double>() * ring[i][1].get<double>();
  return std::fabs(sum / 2);
}

// Even-odd crossing test on one ring of [lng, lat] pairs.
bool ring_contains(const Json& ring, double lng, double lat) {
  bool inside = false;
  // j trails i by one and starts at the last point, so each edge is tested once. The lat test also
  // rules out horizontal edges before the division.
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    double xi = ring[i][0].get<double>(), yi = ring[i][1].get<double>();
    double xj = ring[j][0].get<double>(), yj = ring[j][1].get<double>();
    if ((yi > lat) != (yj > lat) && lng < (xj - xi) * (lat - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// The first ring is the outer boundary and any later ring is a hole; a point inside a hole counts
// as outside.
bool polygon_contains(const Json& polygon, double lng, double lat) {
  if (polygon.empty() || !ring_contains(polygon[0], lng, lat)) return false;
  for (size_t hole = 1; hole < polygon.size(); ++hole)
    if (ring_contains(polygon[hole], lng, lat)) return false;
  return true;
}

const std::vector<Indexed>& indexed() {
  static const std::vector<Indexed> list = [] {
    std::vector<Indexed> out;
    for (const Json& feature : boundary_features()) {
      Indexed entry;
      entry.feature = &feature;
      for (const Json* polygon : polygons_of(feature["geometry"])) {
        for (size_t r = 0; r < polygon->size(); ++r) {
          const Json& ring = (*polygon)[r];
          // Holes are subtracted from the feature's area.
          entry.area += r == 0 ? ring_area(ring) : -ring_area(ring);
          for (const Json& pair : ring) {
            double lng = pair[0].get<double>(), lat = pair[1].get<double>();
            entry.west = std::min(entry.west, lng);
            entry.east = std::max(entry.east, lng);
            entry.south = std::min(entry.south, lat);
            entry.north = std::max(entry.north, lat);
          }
        }
      }
      out.push_back(entry);
    }
    return out;
  }();
  return list;
}

// A finite decimal coordinate within `limit`, or nullopt (missing, empty, trailing text, NaN).
std::optional<double> coordinate(const http::Request& r, const char* name, double limit) {
  auto it = r.query.find(name);
  if (it == r.query.end() || it->second.empty() || it->second.size() > 32) return std::nullopt;
  const std::string& text = it->second;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // strtod must consume the whole text. "40.7" passes with limit 90, "40.7x" stops at the x, and
  // "91" exceeds the limit; isfinite rejects "inf" and "nan".
  if (end != text.c_str() + text.size() || !std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
  return value;
}

}  // namespace

const std::vector<Json>& boundary_features() {
  static const std::vector<Json> list = [] {
    std::vector<Json> out;
    for (size_t i = 0; i < kBoundaryFeatureCount; ++i) out.push_back(Json::parse(kBoundaryFeatures[i]));
    return out;
  }();
  return list;
}

Json boundaries_part_of(double lat, double lng) {
  std::vector<const Indexed*> hits;
  for (const Indexed& entry : indexed()) {
    // The cheap box test runs first. GeoJSON pairs are [lng, lat], so lng is checked against west
    // and east.
    if (lng < entry.west || lng > entry.east || lat < entry.south || lat > entry.north) continue;
    const auto polygons = polygons_of((*entry.feature)["geometry"]);
    if (std::any_of(polygons.begin(), polygons.end(), [&](const Json* p) { return polygon_contains(*p, lng, lat); }))
      hits.push_back(&entry);
  }
  // stable_sort keeps table order among features of equal area.
  std::stable_sort(hits.begin(), hits.end(), [](const Indexed* a, const Indexed* b) { return a->area < b->area; });
  Json features = Json::array();
  for (const Indexed* hit : hits) features.push_back(*hit->feature);
  return Json{{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

http::Response handle_boundaries_route(const http::Request& r) {
  // Only GET is accepted. lat must be within ±90 and lon within ±180, otherwise the response is a
  // 400 with a fixed message.
  if (r.method != "GET") return http::error_response(405, "invalid-argument", "Use GET.");
  auto lat = coordinate(r, "lat", 90);
  auto lon = coordinate(r, "lon", 180);
  if (!lat || !lon)
    return http::json_response(400, Json{{"statusCode", 400}, {"error", "Bad Request"},
                                         {"message", "\"lat\" and \"lon\" must be numbers."}});
  return http::json_response(200, boundaries_part_of(*lat, *lon));
}

}  // namespace tessaro::geo
