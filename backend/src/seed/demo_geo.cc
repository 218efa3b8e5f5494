/*
 * Fills the route and flight fields of demo reservations from the road graph and the flight
 * schedule. For routes, reroute_demo_reservation collects the pickup, stop and drop-off
 * coordinates and passes them to demo_road_route, which flattens the overview path and sums the
 * leg metres. For flights, attach_demo_flight and attach_named_flight choose a scheduled flight,
 * write the airline fields through set_flight_fields, and store the pack that looked_up_pack gets
 * by querying a window around the reservation's `day`. attach_unmatched_flight stores a noMatch
 * pack instead. `day` must be set before a flight is attached, except in attach_named_flight,
 * which sets it first.
 */
#include "seed/demo_geo.h"

#include <cmath>

#include "flights/schedule.h"
#include "geo/roads.h"

namespace tessaro::seed {

namespace {

constexpr int64_t kHour = 3600;

// A linear scan of the airline table; returns nullptr for an unknown code.
const flights::Airline* airline_by_iata(const std::string& iata) {
  for (const auto& a : flights::airlines())
    if (iata == a.iata) return &a;
  return nullptr;
}

// `flightCode` repeats the IATA code.
void set_flight_fields(Json& r, const flights::Airline& airline, const std::string& number) {
  r["flightAirline"] = airline.name;
  r["flightNumber"] = number;
  r["flightIata"] = airline.iata;
  r["flightIcao"] = airline.icao;
  r["flightCode"] = airline.iata;
}

// The lookup the console makes for this reservation: its window around the pickup, by side.
Json looked_up_pack(const Json& r, const flights::Flight& f, bool to_airport, int64_t now) {
  const flights::Airline& airline = flights::airline_of(f);
  flights::ScheduleQuery q;
  q.iata = airline.iata;
  q.icao = airline.icao;
  q.number = std::to_string(f.number);
  q.pickup = r.value("day", int64_t{0});
  q.departure_side = to_airport;
  // The window depends on the side. Going to the airport, departures from 2 h before to 12 h after
  // the pickup count; coming from it, arrivals in the 24 h before the pickup. For example, a
  // pickup at 18:00 to the airport searches 16:00 to 06:00 the next day.
  q.from = to_airport ? q.pickup - 2 * kHour : q.pickup - 24 * kHour;
  q.to = to_airport ? q.pickup + 12 * kHour : q.pickup;
  auto found = flights::match(q);
  // An error and no match both give null Json, which attach_demo_flight treats as a reason to try
  // the next flight.
  if (!found.ok() || !found->has_value()) return Json();
  return flights::flight_pack(**found, now);
}

// Returns nullopt unless `coordinates` is an object with numeric `lat` and `lng`.
std::optional<std::pair<double, double>> coordinates_of(const Json& place) {
  if (!place.is_object()) return std::nullopt;
  auto c = place.find("coordinates");
  if (c == place.end() || !c->is_object() || !c->value("lat", Json()).is_number() || !c->value("lng", Json()).is_number())
    return std::nullopt;
  return std::make_pair((*c)["lat"].get<double>(), (*c)["lng"].get<double>());
}

}  // namespace

std::optional<DemoRoute> demo_road_route(const std::vector<std::pair<double, double>>& points) {
  std::vector<geo::LatLng> at;
  for (auto [lat, lng] : points) at.push_back({lat, lng});
  auto legs = geo::drive(at);
  // Any routing failure yields nullopt, and the caller leaves the record unchanged.
  if (!legs.ok()) return std::nullopt;
  DemoRoute route;
  route.path = Json::array();
  for (const geo::LatLng& p : geo::overview_path(*legs)) route.path.push_back(Json{{"lat", p.lat}, {"lng", p.lng}});
  // Each leg is rounded to whole metres before summing, so the total can differ slightly from
  // rounding the sum.
  for (const geo::Leg& leg : *legs) route.metres += std::round(leg.metres);
  return route;
}

void reroute_demo_reservation(Json& r, const std::string& unit) {
  std::vector<std::pair<double, double>> points;
  auto add = [&](const Json& place) {
    auto p = coordinates_of(place);
    if (p) points.push_back(*p);
    return p.has_value();
  };
  // A pickup or drop-off without coordinates leaves the record untouched; a stop without them is
  // just left out of the route.
  if (!add(r.value("pu", Json()))) return;
  for (const Json& stop : r.value("waypoints", Json::array())) add(stop);
  if (!add(r.value("do", Json()))) return;
  auto route = demo_road_route(points);
  if (!route) return;
  r["path"] = route->path;
  r["distanceMeters"] = route->metres;
  // For example, 16093.44 m gives 10 miles, or 16.09 with "km".
  double distance = unit == "km" ? route->metres / 1000 : route->metres / 1609.344;
  r["miles"] = std::round(distance * 100) / 100;
}

void attach_demo_flight(Json& r, const std::string& airport, bool to_airport, int64_t n, int64_t now) {
  std::vector<const flights::Flight*> serving;
  for (const auto& f : flights::schedule())
    if (airport == (to_airport ? f.from : f.to)) serving.push_back(&f);
  if (serving.empty()) return;
  // `n` picks the starting flight modulo the count; for example, n 7 with 3 flights starts at
  // index 1. The loop then tries each flight in turn, wrapping around, until one matches the
  // window.
  size_t first = static_cast<size_t>(n) % serving.size();
  for (size_t k = 0; k < serving.size(); ++k) {
    const flights::Flight& f = *serving[(first + k) % serving.size()];
    Json pack = looked_up_pack(r, f, to_airport, now);
    if (pack.is_null()) continue;
    set_flight_fields(r, flights::airline_of(f), std::to_string(f.number));
    r["flightPack"] = std::move(pack);
    return;
  }
  // When none matches, the starting flight is still attached, with a noMatch pack.
  const flights::Flight& f = *serving[first];
  attach_unmatched_flight(r, f.airline, std::to_string(f.number));
}

void attach_named_flight(Json& r, const std::string& airline_iata, int number, bool to_airport, int64_t day_start,
                         int64_t now) {
  for (const auto& f : flights::schedule()) {
    if (airline_iata != f.airline || f.number != number) continue;
    // Only the named flight's departures within the 24 h from day_start count; with none, the
    // record is left unchanged.
    auto days = flights::departures_between(f, day_start, day_start + 24 * kHour - 1);
    if (days.empty()) return;
    // Sets the pickup to 3 h before departure going to the airport, or 40 min after arrival coming
    // from it. This must happen before looked_up_pack reads `day`.
    r["day"] = to_airport ? days[0].departure - 3 * kHour : days[0].arrival + 40 * 60;
    set_flight_fields(r, flights::airline_of(f), std::to_string(f.number));
    r["flightPack"] = looked_up_pack(r, f, to_airport, now);
    return;
  }
}

void attach_unmatched_flight(Json& r, const std::string& airline_iata, const std::string& number) {
  const flights::Airline* airline = airline_by_iata(airline_iata);
  // An airline not in the table leaves the record unchanged.
  if (!airline) return;
  set_flight_fields(r, *airline, number);
  r["flightPack"] = Json{{"noMatch", true}, {"number", number}, {"iata", airline->iata}, {"icao", airline->icao}};
}

}  // namespace tessaro::seed
