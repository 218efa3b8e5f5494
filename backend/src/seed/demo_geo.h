#pragma once
// Routes and flights of the demo reservations, from the same road graph and flight schedule the
// company API answers with, so that what the seed stores is what a new lookup would give.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace tessaro::seed {

struct DemoRoute {
  Json path;  // [{lat, lng}, ...]
  double metres = 0;
};
// The driving route through (lat, lng) points; nullopt when a point is outside the road graph.
std::optional<DemoRoute> demo_road_route(const std::vector<std::pair<double, double>>& points);
// Sets `path`, `distanceMeters` and `miles` (by `unit`, "km" or miles) from the record's pickup, stops
// and drop-off coordinates; leaves the record alone outside the road graph.
void reroute_demo_reservation(Json& reservation, const std::string& unit);

// Gives an airport reservation a flight serving `airport` (IATA) on its side of the trip, chosen by
// `n` among the scheduled ones, with the `flightPack` the schedule lookup answers for its pickup `day`
// (a `noMatch` pack when none is in the window).
void attach_demo_flight(Json& reservation, const std::string& airport, bool to_airport, int64_t n, int64_t now);
// The same for one named flight; with `move_pickup`, the pickup moves to 40 minutes after its
// arrival (or 3 hours before its departure) on the day `day_start` begins.
void attach_named_flight(Json& reservation, const std::string& airline_iata, int number, bool to_airport,
                         int64_t day_start, int64_t now);
// A flight the schedule does not know: `flightPack` {noMatch: true, number, iata, icao}.
void attach_unmatched_flight(Json& reservation, const std::string& airline_iata, const std::string& number);

}  // namespace tessaro::seed
