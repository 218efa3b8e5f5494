// The places, geocoding and directions endpoints over the offline gazetteer and road graph. Answers
// keep the statuses the console's maps adapter reads ("OK", "ZERO_RESULTS", "NOT_FOUND").
#include "api/geo_routes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "geo/gazetteer.h"
#include "geo/roads.h"

namespace tessaro::api {

namespace {

constexpr size_t kMaxQueryBytes = 256;
// The cap counts waypoints between origin and destination. The raw waypoints text may therefore be
// up to 256 × 24 = 6144 bytes before splitting.
constexpr size_t kMaxWaypoints = 23;
constexpr size_t kSuggestions = 6;

// Validation errors carry the maps-style INVALID_REQUEST status alongside the API's
// invalid-argument code.
http::Response invalid(const std::string& message) {
  return http::json_response(400, Json{{"status", "INVALID_REQUEST"}, {"error", "invalid-argument"}, {"message", message}});
}

// Failure queries answer 503 UNKNOWN_ERROR with the gazetteer's own failure message.
http::Response failed() {
  return http::json_response(503, Json{{"status", "UNKNOWN_ERROR"}, {"message", std::string(geo::kFailureMessage)}});
}

// A required, bounded text parameter.
Result<std::string> text_param(const http::Request& r, const char* name) {
  // A parameter that is present but empty passes here. Only absence or a length over
  // kMaxQueryBytes fails.
  auto it = r.query.find(name);
  if (it == r.query.end()) return invalid_argument(std::string("The \"") + name + "\" parameter is missing.");
  if (it->second.size() > kMaxQueryBytes)
    return invalid_argument(std::string("The \"") + name + "\" parameter is too long.");
  return it->second;
}

// "40.75,-73.99" as a point; nullopt for anything else.
std::optional<geo::LatLng> coordinates(const std::string& text) {
  std::string s = text::trim(text);
  size_t comma = s.find(',');
  // Exactly one comma is required, so "1,2,3" or "40.75" alone is not a point.
  if (comma == std::string::npos || s.find(',', comma + 1) != std::string::npos) return std::nullopt;
  auto number = [](std::string part, double& out) {
    part = text::trim(part);
    if (part.empty()) return false;
    char* end = nullptr;
    out = std::strtod(part.c_str(), &end);
    return end == part.c_str() + part.size() && std::isfinite(out);
  };
  geo::LatLng p;
  if (!number(s.substr(0, comma), p.lat) || !number(s.substr(comma + 1), p.lng)) return std::nullopt;
  // Out-of-range values are not a point, so resolve sends such text to the gazetteer search
  // instead.
  if (std::fabs(p.lat) > 90 || std::fabs(p.lng) > 180) return std::nullopt;
  return p;
}

// A resolved stop holds the position used for routing and the address text reported in its legs.
struct Point {
  geo::LatLng at;
  std::string address;
};

// A point given as coordinates or as text for the gazetteer; nullopt when the text matches nothing.
std::optional<Point> resolve(const std::string& given) {
  // Text that parses as coordinates is never searched by name.
  if (auto p = coordinates(given)) {
    // The nearest known place names it when it is on the spot, else the coordinates do.
    for (const geo::Place& place : geo::places())
      if (geo::metres_between(*p, {place.lat, place.lng}) < 150) return Point{*p, place.formatted_address()};
    char buffer[64];
    // Otherwise the address is the coordinates at five decimals: 40.75,-73.99 gives
    // "40.75000,-73.99000".
    std::snprintf(buffer, sizeof buffer, "%.5f,%.5f", p->lat, p->lng);
    return Point{*p, buffer};
  }
  auto found = geo::search(given, 1);
  if (found.empty()) return std::nullopt;
  return Point{{found[0]->lat, found[0]->lng}, found[0]->formatted_address()};
}

std::string distance_text(double metres) {
  // Below 0.1 mile the text is in feet, e.g. 100 m gives "328 ft". Below 100 miles it has one
  // decimal, e.g. 5000 m gives "3.1 mi". Beyond that it is whole miles.
  double miles = metres / 1609.344;
  char buffer[32];
  if (miles < 0.1)
    std::snprintf(buffer, sizeof buffer, "%d ft", static_cast<int>(std::lround(metres * 3.28084)));
  else if (miles < 100)
    std::snprintf(buffer, sizeof buffer, "%.1f mi", miles);
  else
    std::snprintf(buffer, sizeof buffer, "%ld mi", std::lround(miles));
  return buffer;
}

std::string duration_text(double seconds) {
  // The time is rounded to whole minutes with a floor of one, so 20 s reads "1 min". 3700 s rounds
  // to 62 minutes and reads "1 hour 2 mins", and 7200 s reads "2 hours".
  long minutes = std::max(1L, std::lround(seconds / 60));
  long hours = minutes / 60, rest = minutes % 60;
  auto unit = [](long n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  if (hours == 0) return unit(rest, "min", "mins");
  return rest == 0 ? unit(hours, "hour", "hours") : unit(hours, "hour", "hours") + " " + unit(rest, "min", "mins");
}

Json point_json(geo::LatLng p) { return Json{{"lat", p.lat}, {"lng", p.lng}}; }

}  // namespace

http::Response places_autocomplete(ApiContext& c) {
  auto input = text_param(c.request, "input");
  if (!input.ok()) return invalid(input.error().message);
  // The failure check comes before the search, so such text answers 503 even if it would match
  // places.
  if (geo::is_failure_query(*input)) return failed();
  Json predictions = Json::array();
  for (const geo::Place* p : geo::search(*input, kSuggestions)) predictions.push_back(geo::prediction_json(*p));
  std::string status = predictions.empty() ? "ZERO_RESULTS" : "OK";
  return http::json_response(200, Json{{"status", status}, {"predictions", std::move(predictions)}});
}

http::Response place_details(ApiContext& c) {
  auto id = text_param(c.request, "place_id");
  if (!id.ok()) return invalid(id.error().message);
  const geo::Place* place = geo::find_place(*id);
  // An unknown id is a 404 NOT_FOUND, whereas autocomplete and geocoding answer an empty search
  // with 200 ZERO_RESULTS.
  if (!place)
    return http::json_response(404, Json{{"status", "NOT_FOUND"}, {"error", "not-found"},
                                         {"message", "No place with this id is known to the offline gazetteer."}});
  return http::json_response(200, Json{{"status", "OK"}, {"result", geo::place_json(*place)}});
}

http::Response geocode_address(ApiContext& c) {
  auto address = text_param(c.request, "address");
  if (!address.ok()) return invalid(address.error().message);
  if (geo::is_failure_query(*address)) return failed();
  auto found = geo::search(*address, 1);
  Json results = Json::array();
  if (!found.empty()) results.push_back(geo::place_json(*found[0]));
  std::string status = results.empty() ? "ZERO_RESULTS" : "OK";
  return http::json_response(200, Json{{"status", status}, {"results", std::move(results)}});
}

http::Response driving_directions(ApiContext& c) {
  auto origin = text_param(c.request, "origin");
  if (!origin.ok()) return invalid(origin.error().message);
  auto destination = text_param(c.request, "destination");
  if (!destination.ok()) return invalid(destination.error().message);
  // `given` collects the origin, then the waypoints in request order, then the destination. The
  // legs pair consecutive entries.
  std::vector<std::string> given{*origin};
  std::string waypoints = c.request.query_param("waypoints");
  // The raw text is capped before it is split.
  if (waypoints.size() > kMaxQueryBytes * (kMaxWaypoints + 1)) return invalid("Too many waypoints.");
  for (std::string w : text::split(waypoints, '|')) {
    w = text::trim(w);
    // A via: prefix is stripped, so such stops are handled like any other. Optimize flags and
    // empty pieces are dropped, and the remaining order is passed on as given.
    if (text::starts_with(w, "via:")) w = text::trim(w.substr(4));
    if (w.empty() || w == "optimize:true" || w == "optimize:false") continue;
    if (w.size() > kMaxQueryBytes) return invalid("A waypoint is too long.");
    given.push_back(w);
  }
  // At this point `given` holds the origin plus the waypoints, so subtracting one counts waypoints
  // only. 24 waypoints fail.
  if (given.size() - 1 > kMaxWaypoints) return invalid("At most 23 waypoints are allowed.");
  given.push_back(*destination);

  std::vector<Point> points;
  for (const std::string& g : given) {
    // The first stop that is a failure query answers 503. The first stop that resolves to nothing
    // answers 200 NOT_FOUND with no routes.
    if (geo::is_failure_query(g)) return failed();
    auto point = resolve(g);
    if (!point) return http::json_response(200, Json{{"status", "NOT_FOUND"}, {"routes", Json::array()}});
    points.push_back(*point);
  }
  std::vector<geo::LatLng> at;
  for (const Point& p : points) at.push_back(p.at);
  auto legs = geo::drive(at);
  if (!legs.ok()) {
    // A drive error coded ZERO_RESULTS is a normal 200 answer. Any other drive error is reported
    // as an invalid request.
    if (legs.error().code == "ZERO_RESULTS")
      return http::json_response(200, Json{{"status", "ZERO_RESULTS"}, {"routes", Json::array()}});
    return invalid(legs.error().message);
  }
  Json legs_json = Json::array();
  // Leg i is labelled with the addresses of points[i] and points[i + 1], so drive must return no
  // more legs than there are gaps between points.
  for (size_t i = 0; i < legs->size(); ++i) {
    const geo::Leg& leg = (*legs)[i];
    // Values are whole metres and seconds, rounded, next to their display texts.
    legs_json.push_back(Json{
        {"distance", {{"value", std::lround(leg.metres)}, {"text", distance_text(leg.metres)}}},
        {"duration", {{"value", std::lround(leg.seconds)}, {"text", duration_text(leg.seconds)}}},
        {"start_location", point_json(leg.start)},
        {"end_location", point_json(leg.end)},
        {"start_address", points[i].address},
        {"end_address", points[i + 1].address},
    });
  }
  Json path = Json::array();
  for (const geo::LatLng& p : geo::overview_path(*legs)) path.push_back(point_json(p));
  Json route{{"legs", std::move(legs_json)}, {"overview_path", std::move(path)}};
  // Exactly one route is answered, and its overview path spans all legs.
  return http::json_response(200, Json{{"status", "OK"}, {"routes", Json::array({std::move(route)})}});
}

}  // namespace tessaro::api
