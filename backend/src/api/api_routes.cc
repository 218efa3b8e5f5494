#include "api/api_routes.h"

#include "api/flight_routes.h"
#include "api/geo_routes.h"

#include "common/text.h"

namespace tessaro::api {

namespace {

// Add endpoints here, one line each.
const ApiRoute kRoutes[] = {
    {"GET", "drivers", list_drivers},
    {"GET", "dispatchers", list_dispatchers},
    {"GET", "reservations/filter", filter_reservations},
    {"POST", "reservation/create", create_reservation},
    {"PATCH", "reservation/update/:id", update_reservation},
    {"PATCH", "widget/:owner/:profile/:client/reservations/:id/cancel", cancel_reservation},
    {"DELETE", "reservations/:id", delete_reservation},
    {"POST", "test-hooks/live-api-changes", hook_add_change},
    {"PATCH", "test-hooks/reservations/:id", hook_change_reservation},
    {"GET", "geo/places/autocomplete", places_autocomplete},
    {"GET", "geo/places/details", place_details},
    {"GET", "geo/geocode", geocode_address},
    {"GET", "geo/directions", driving_directions},
    {"GET", "flights-schedules/:from/:to/:code/:icao/:iata/:number/:limit/:pickup/:pickup_address/:dropoff_address", flight_schedule},
    {"GET", "get-flight-info", flight_info},
};

bool match(const ApiRoute& route, const std::vector<std::string>& segments, std::vector<std::string>& params) {
  auto pattern = text::split(route.pattern, '/');
  if (pattern.size() != segments.size()) return false;
  params.clear();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (!pattern[i].empty() && pattern[i][0] == ':') {
      params.push_back(segments[i]);
    } else if (pattern[i] != segments[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

http::Response handle_api_route(app::Backend& backend, const http::Request& request, std::string_view rest) {
  auto who = backend.authenticate(request);
  if (!who.ok()) return http::error_response(401, "unauthenticated", who.error().message);
  std::vector<std::string> segments;
  for (const auto& raw : text::split(rest, '/')) {
    auto decoded = text::percent_decode(raw);
    if (!decoded) return http::error_response(400, "invalid-argument", "The address is malformed.");
    segments.push_back(*decoded);
  }
  while (!segments.empty() && segments.back().empty()) segments.pop_back();  // "drivers/" == "drivers"
  bool path_known = false;
  std::vector<std::string> params;
  for (const auto& route : kRoutes) {
    if (!match(route, segments, params)) continue;
    path_known = true;
    if (request.method != route.method) continue;
    ApiContext context{backend, *who, request, params};
    return route.handler(context);
  }
  if (path_known) return http::error_response(405, "invalid-argument", "Method not allowed on this endpoint.");
  return http::error_response(404, "not-found", "Unknown company API endpoint.");
}

}  // namespace tessaro::api
