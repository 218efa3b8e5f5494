/*
 * Builds the offline map style and the GeoJSON documents it points to. map_style names each source
 * by an absolute URL on the request's origin; handle_style_route answers those URLs through
 * style_source, which rebuilds the chosen FeatureCollection on every request from the hand-drawn
 * rings, the road graph or the gazetteer's places. Paths under fonts/ go to the glyph handler, and
 * anything else under the base path is 404.
 */
#include "geo/map_style.h"

#include "common/text.h"
#include "geo/gazetteer.h"
#include "geo/glyphs.h"
#include "geo/roads.h"

namespace tessaro::geo {

namespace {

// A named outline whose ring is an open list of points; polygons() closes it.
struct Shape {
  const char* name;
  std::vector<std::pair<double, double>> ring;  // (lng, lat), drawn by hand from public maps, coarse
};

// The continent around the harbour (New Jersey, the Bronx, Westchester, New England) and the islands.
const std::vector<Shape> kLand = {
    {"mainland",
     {{-125.0, 49.0}, {-125.0, 30.0}, {-81.0, 30.0}, {-75.5, 35.3}, {-76.0, 37.0}, {-75.0, 38.8}, {-74.9, 38.93},
      {-74.1, 39.8}, {-74.0, 40.1}, {-73.99, 40.42}, {-74.25, 40.48}, {-74.27, 40.51}, {-74.225, 40.56},
      {-74.21, 40.61}, {-74.19, 40.645}, {-74.12, 40.65}, {-74.08, 40.655}, {-74.045, 40.70}, {-74.027, 40.74},
      {-73.99, 40.80}, {-73.955, 40.85}, {-73.92, 40.95}, {-73.92, 41.10}, {-73.96, 41.30}, {-73.93, 41.30},
      {-73.87, 41.10}, {-73.89, 40.95}, {-73.922, 40.879}, {-73.912, 40.873}, {-73.932, 40.835}, {-73.930, 40.805},
      {-73.915, 40.800}, {-73.87, 40.805}, {-73.80, 40.81}, {-73.78, 40.87}, {-73.70, 40.95}, {-73.60, 41.02},
      {-73.10, 41.20}, {-72.5, 41.27}, {-71.8, 41.35}, {-71.3, 41.45}, {-70.6, 41.65}, {-70.5, 42.0},
      {-70.2, 43.5}, {-67.0, 44.5}, {-67.8, 47.0}, {-67.8, 49.0}}},
    {"manhattan",
     {{-74.016, 40.700}, {-74.017, 40.710}, {-74.011, 40.740}, {-73.994, 40.770}, {-73.972, 40.800},
      {-73.953, 40.830}, {-73.935, 40.860}, {-73.926, 40.878}, {-73.910, 40.873}, {-73.934, 40.835},
      {-73.934, 40.810}, {-73.928, 40.797}, {-73.942, 40.780}, {-73.958, 40.760}, {-73.972, 40.740},
      {-73.977, 40.712}, {-73.998, 40.708}, {-74.012, 40.701}}},
    {"staten-island",
     {{-74.075, 40.645}, {-74.06, 40.61}, {-74.10, 40.57}, {-74.16, 40.53}, {-74.25, 40.50}, {-74.22, 40.54},
      {-74.20, 40.60}, {-74.18, 40.64}, {-74.12, 40.645}}},
    {"long-island",
     {{-74.01, 40.575}, {-74.035, 40.61}, {-74.02, 40.66}, {-74.00, 40.69}, {-73.99, 40.705}, {-73.965, 40.71},
      {-73.96, 40.73}, {-73.96, 40.745}, {-73.94, 40.77}, {-73.93, 40.78}, {-73.915, 40.785}, {-73.87, 40.785},
      {-73.84, 40.79}, {-73.80, 40.795}, {-73.775, 40.795}, {-73.73, 40.82}, {-73.60, 40.88}, {-73.30, 40.93},
      {-73.00, 40.96}, {-72.60, 41.00}, {-72.35, 41.10}, {-71.86, 41.07}, {-72.20, 40.97}, {-72.60, 40.83},
      {-73.00, 40.72}, {-73.40, 40.62}, {-73.75, 40.585}, {-73.93, 40.56}, {-73.98, 40.572}}},
};

// Bays and reservoirs inside the land shapes.
const std::vector<Shape> kWater = {
    {"jamaica-bay",
     {{-73.90, 40.64}, {-73.85, 40.655}, {-73.80, 40.645}, {-73.79, 40.625}, {-73.79, 40.60}, {-73.85, 40.59},
      {-73.90, 40.58}, {-73.92, 40.60}}},
    {"newark-bay", {{-74.14, 40.64}, {-74.15, 40.66}, {-74.12, 40.70}, {-74.10, 40.69}, {-74.11, 40.66}}},
    {"central-park-reservoir", {{-73.9655, 40.7822}, {-73.9597, 40.7841}, {-73.9590, 40.7872}, {-73.9640, 40.7868}}},
    {"kensico-reservoir", {{-73.78, 41.07}, {-73.76, 41.08}, {-73.74, 41.10}, {-73.76, 41.10}, {-73.78, 41.085}}},
};

// Each shape becomes one Polygon feature with a single outer ring and its name as the only
// property; a four-point ring is written with five coordinates.
Json polygons(const std::vector<Shape>& shapes) {
  Json features = Json::array();
  for (const Shape& s : shapes) {
    Json ring = Json::array();
    // GeoJSON wants longitude first, the same order the pairs are stored in.
    for (auto [lng, lat] : s.ring) ring.push_back(Json::array({lng, lat}));
    ring.push_back(ring.front());  // GeoJSON rings are closed
    features.push_back(Json{{"type", "Feature"}, {"properties", {{"name", s.name}}},
                            {"geometry", {{"type", "Polygon"}, {"coordinates", Json::array({ring})}}}});
  }
  return Json{{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

// One two-point LineString per graph edge, not merged by road name, carrying the class that the
// style's two road layers filter on.
Json roads() {
  Json features = Json::array();
  const auto& nodes = road_nodes();
  for (const RoadEdge& e : road_edges()) {
    Json line = Json::array({Json::array({nodes[e.a].at.lng, nodes[e.a].at.lat}),
                             Json::array({nodes[e.b].at.lng, nodes[e.b].at.lat})});
    // Speeds of 55 km/h and above are "motorway", so a 55 edge is motorway and a 50 edge is
    // primary; each edge falls in exactly one of the two road layers.
    features.push_back(Json{{"type", "Feature"},
                            {"properties", {{"name", e.road}, {"kmh", e.kmh}, {"class", e.kmh >= 55 ? "motorway" : "primary"}}},
                            {"geometry", {{"type", "LineString"}, {"coordinates", std::move(line)}}}});
  }
  return Json{{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

Json airports() {
  Json features = Json::array();
  for (const Place& p : places()) {
    // types.front() requires every place to have at least one type.
    if (p.types.front() != "airport" || p.codes.empty()) continue;  // the airports, not their terminals
    features.push_back(Json{{"type", "Feature"}, {"properties", {{"name", p.name}, {"id", p.id}}},
                            {"geometry", {{"type", "Point"}, {"coordinates", Json::array({p.lng, p.lat})}}}});
  }
  return Json{{"type", "FeatureCollection"}, {"features", std::move(features)}};
}

// Names published by map_style; each must also be accepted by style_source, or the style names a
// URL that answers 404.
const char* const kSources[] = {"land", "water", "roads", "airports"};

}  // namespace

// A discarded Json marks an unknown name; handle_style_route checks is_discarded to fall through
// to 404.
Json style_source(std::string_view name) {
  if (name == "land") return polygons(kLand);
  if (name == "water") return polygons(kWater);
  if (name == "roads") return roads();
  if (name == "airports") return airports();
  return Json(Json::value_t::discarded);
}

// The glyphs URL keeps {fontstack} and {range} literally for the client to fill, and so reaches
// handle_glyph_route under fonts/.
Json map_style(const std::string& origin) {
  Json sources = Json::object();
  for (const char* name : kSources)
    sources[name] = Json{{"type", "geojson"}, {"data", origin + "/styles/liberty/" + name + ".geojson"}};
  // Linear interpolation over zoom: 0.6 at zoom 5, 2.2 at 10, 6 at 14; at zoom 12 the width is 2.2
  // + 3.8 * 2/4 = 4.1.
  Json road_width = Json::array({"interpolate", Json::array({"linear"}), Json::array({"zoom"}), 5, 0.6, 10, 2.2, 14, 6});
  // Layers draw in list order: background, land over it, water over land, then roads, with
  // airports on top; water uses the background colour so bays read as sea.
  Json layers = Json::array({
      Json{{"id", "background"}, {"type", "background"}, {"paint", {{"background-color", "#a9cce3"}}}},
      Json{{"id", "land"}, {"type", "fill"}, {"source", "land"}, {"paint", {{"fill-color", "#f2efe9"}}}},
      Json{{"id", "water"}, {"type", "fill"}, {"source", "water"}, {"paint", {{"fill-color", "#a9cce3"}}}},
      Json{{"id", "roads-primary"}, {"type", "line"}, {"source", "roads"},
           {"filter", Json::array({"==", Json::array({"get", "class"}), "primary"})},
           {"layout", {{"line-cap", "round"}, {"line-join", "round"}}},
           {"paint", {{"line-color", "#ffffff"}, {"line-width", road_width}}}},
      Json{{"id", "roads-motorway"}, {"type", "line"}, {"source", "roads"},
           {"filter", Json::array({"==", Json::array({"get", "class"}), "motorway"})},
           {"layout", {{"line-cap", "round"}, {"line-join", "round"}}},
           {"paint", {{"line-color", "#f4c77c"}, {"line-width", road_width}}}},
      Json{{"id", "airports"}, {"type", "circle"}, {"source", "airports"},
           {"paint", {{"circle-color", "#b9b4c9"}, {"circle-radius", 6}, {"circle-opacity", 0.8}}}},
  });
  // The centre is [longitude, latitude], as GeoJSON coordinates are.
  return Json{{"version", 8}, {"name", "Offline New York"}, {"center", Json::array({-73.95, 40.74})}, {"zoom", 9},
              {"glyphs", origin + "/styles/liberty/fonts/{fontstack}/{range}.pbf"},
              {"sources", std::move(sources)}, {"layers", std::move(layers)}};
}

http::Response handle_style_route(const http::Request& request) {
  // Every route here, glyphs included, is GET only.
  if (request.method != "GET") return http::error_response(405, "invalid-argument", "Use GET.");
  // All successful answers here are static data, cached for an hour; glyph responses set the same
  // header themselves.
  auto cached = [](http::Response r) {
    r.set_header("Cache-Control", "public, max-age=3600");
    return r;
  };
  // Both spellings give the style document; the lowered Host header becomes the origin of every
  // URL in it.
  if (request.path == "/styles/liberty" || request.path == "/styles/liberty/") {
    // The Host was checked before routing: 127.0.0.1:PORT or localhost:PORT.
    return cached(http::json_response(200, map_style("http://" + text::lower(request.header("host")))));
  }
  constexpr std::string_view kBase = "/styles/liberty/";
  if (!text::starts_with(request.path, kBase))
    return http::error_response(404, "not-found", "No map style file at this address.");
  // rest is still percent-encoded; only the glyph handler decodes, and only the font stack.
  std::string_view rest = std::string_view(request.path).substr(kBase.size());
  constexpr std::string_view kFonts = "fonts/";
  // Glyph paths are routed before the .geojson check, and the glyph handler returns its own 404.
  if (text::starts_with(rest, kFonts)) return handle_glyph_route(rest.substr(kFonts.size()));
  constexpr std::string_view kSuffix = ".geojson";
  // The length test keeps "/styles/liberty/.geojson" from asking for an empty name;
  // "roads.geojson" yields "roads".
  if (rest.size() > kSuffix.size() && rest.substr(rest.size() - kSuffix.size()) == kSuffix) {
    Json source = style_source(rest.substr(0, rest.size() - kSuffix.size()));
    if (!source.is_discarded()) {
      http::Response r = http::json_response(200, source);
      // set_header replaces the JSON content type that json_response set, matching names
      // case-insensitively.
      r.set_header("Content-Type", "application/geo+json");
      return cached(std::move(r));
    }
  }
  return http::error_response(404, "not-found", "No map style file at this address.");
}

}  // namespace tessaro::geo
